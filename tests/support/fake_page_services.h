#pragma once

// Fakes of the page services: each call goes to the function a test gives
// it; one left empty answers as nothing there would (nothing picked, no
// sticker, no code).

#include <functional>
#include <stdexcept>

#include "support/fake_account_lifecycle.h"  // the session's start and end, over recording fakes
#include "support/fake_account_server.h"     // the account pages' server calls and version line
#include "support/fake_device_session_channel.h"
#include "support/fake_avatar_uploader.h"
#include "support/fake_profile_commands.h"
#include "support/fake_feedback_attachments.h"
#include "support/fake_local_search.h"
#include "support/fake_conversation_store.h"  // the conversations table and its commands
#include "support/fake_group_channel.h"
#include "support/fake_group_store.h"
#include "support/fake_chat_transport.h"
#include "support/fake_message_store.h"  // the stored messages of the chat and the pages beside it
#include "support/fake_server_history.h"
#include "support/fake_group_friends.h"
#include "support/fake_signed_in_user_id.h"  // the sender of a card
#include "support/fake_call_starter.h"       // the call buttons of the chat and of a person
#include "support/fake_url_opener.h"         // the pages' web links
#include "ui/kit/page_services.h"
#include "ui/shell/account_switcher.h"
#include "ui/shell/home_badge_sources.h"

// The chat's media on the page services.
#include "support/fake_local_media_files.h"
#include "support/fake_media_processor.h"
#include "support/fake_media_uploader.h"
#include "support/fake_voice_capture.h"

// What the root view's listeners hear.
#include "support/fake_deep_links.h"
#include "support/fake_sign_in_session.h"
#include "support/fake_wallet_events.h"

// The chat page the openers show.
#include "support/fake_chat_page_factory.h"
// What the previews of meeting invitations know of the meetings.
#include "support/fake_meeting_states.h"
#include "support/copied.h"

namespace qv::test {

struct FakePickers : ui::FilePickers {
    std::function<QCoro::Task<QStringList>()> files;
    std::function<QCoro::Task<QStringList>(int limit, QString title)> media;
    std::function<QCoro::Task<std::optional<QString>>(QString title)> picture;

    QCoro::Task<QStringList> pickFiles() override {
        if (files) co_return co_await files();
        co_return QStringList();
    }
    QCoro::Task<QStringList> pickMedia(int limit, QString title) override {
        if (media) co_return co_await media(limit, std::move(title));
        co_return QStringList();
    }
    QCoro::Task<std::optional<QString>> pickPicture(QString title) override {
        if (picture) co_return co_await picture(std::move(title));
        co_return std::nullopt;
    }
};

struct FakeAccountChecks : ui::AccountChecks {
    std::function<QString()> userId;
    std::function<QCoro::Task<bool>(QVariantMap conversation, QString peerUserId)> friendship;
    std::function<bool()> operatorFlag;

    QString currentUserId() override { return userId ? userId() : QString(); }
    QCoro::Task<bool> checkFriendship(QVariantMap conversation, QString peerUserId) override {
        if (friendship) co_return co_await friendship(std::move(conversation), std::move(peerUserId));
        co_return false;
    }
    bool isOperator() override { return operatorFlag && operatorFlag(); }
};

struct FakeStickerLibrary : ui::StickerLibrary {
    std::function<QCoro::Task<QVariantList>()> read;
    std::function<QCoro::Task<void>()> syncing;
    std::function<QCoro::Task<std::optional<QString>>(QString path)> preparing;
    std::function<QCoro::Task<std::pair<std::optional<QVariantMap>, QString>>(QString path)> adding;
    std::function<QCoro::Task<std::pair<bool, QString>>(QString id)> removing;
    std::function<QCoro::Task<std::pair<bool, QString>>(QString url)> favouring;

    QCoro::Task<QVariantList> favourites() override {
        if (read) co_return co_await read();
        co_return QVariantList();
    }
    QCoro::Task<void> sync() override {
        if (syncing) co_await syncing();
    }
    QCoro::Task<std::optional<QString>> prepare(QString path) override {
        if (preparing) co_return co_await preparing(std::move(path));
        co_return std::nullopt;
    }
    QCoro::Task<std::pair<std::optional<QVariantMap>, QString>> add(QString path) override {
        if (!adding) throw std::runtime_error("no sticker store");
        co_return co_await adding(std::move(path));
    }
    QCoro::Task<std::pair<bool, QString>> remove(QString id) override {
        if (removing) co_return co_await removing(std::move(id));
        co_return std::pair<bool, QString>{false, QString()};
    }
    QCoro::Task<std::pair<bool, QString>> favoriteFromUrl(QString url) override {
        if (favouring) co_return co_await favouring(std::move(url));
        co_return std::pair<bool, QString>{false, QString()};
    }
};

// The badge counts a test sets; each moments read counted.
struct FakeHomeBadgeSources : ui::HomeBadgeSources {
    QVariantMap friendAnswer;
    qint64 unread = 0;
    qint64 latest = 0;
    int momentLoads = 0;

    QCoro::Task<QVariantMap> friendRequests() override { co_return test::copied(friendAnswer); }
    QCoro::Task<qint64> momentsUnreadCount() override {
        ++momentLoads;
        co_return unread;
    }
    QCoro::Task<qint64> latestMomentTimestamp() override { co_return latest; }
};

// Counts the rail's account actions; a launch the system refuses throws.
struct FakeAccountSwitcher : ui::AccountSwitcher {
    int logouts = 0;
    int launches = 0;
    bool launchRefused = false;

    void logoutToLogin() override { ++logouts; }
    void launchNewInstance() override {
        if (launchRefused) throw std::runtime_error("no exec");
        ++launches;
    }
};

}  // namespace qv::test
