#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/chat_transport.h"
#include "im/api/connection_events.h"
#include "im/api/conversation_store.h"
#include "im/content/content_types.h"
#include "im/conversations/signed_in_user_id.h"

// The conversation lists of the screens besides the message tab: the
// forward and share-card pickers and the saved-groups and channels pages.
// Each reads the local conversations table when it starts (the channels
// page also after list answers, conversation updates and re-authentication)
// and keeps its own list of ConversationRow maps (snake_case columns).
namespace qv {

class GroupStore;

// Forward targets: every stored conversation but the one the messages come
// from and the official accounts, each id once, in store order; the search
// keeps the rows whose peer_user_name contains the query (letter case
// ignored), so rows without a peer name (groups) drop out while it is set.
class ForwardTargetPickerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString excludedConversationId READ excludedConversationId WRITE setExcludedConversationId NOTIFY
                   excludedConversationIdChanged)
    Q_PROPERTY(QVariantList allTargets READ allTargets NOTIFY changed)
    Q_PROPERTY(QVariantList shownTargets READ shownTargets NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The chosen target's id; "" while none is chosen.
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
public:
    explicit ForwardTargetPickerState(QObject* parent = nullptr);
    // The rows of conversations (none: the no-op table).
    ForwardTargetPickerState(QString excludedConversationId, std::shared_ptr<ConversationStore> conversations,
                             QObject* parent = nullptr);
    ~ForwardTargetPickerState() override;

    const QString& excludedConversationId() const { return excluded_; }
    void setExcludedConversationId(const QString& id);
    const QVariantList& allTargets() const { return all_; }
    const QVariantList& shownTargets() const { return shown_; }
    bool loading() const { return loading_; }

    // Starts loadConversations without waiting.
    Q_INVOKABLE void start();
    QCoro::Task<void> loadConversations();
    // Every change of the search field's text.
    Q_INVOKABLE void applySearch(const QString& text);

    // A tap on a row: it becomes the one chosen, or none when it was.
    Q_INVOKABLE void toggle(const QString& conversationId);
    const QString& selectedId() const { return selected_; }
    // The chosen row (a copy), empty while none is chosen.
    Q_INVOKABLE QVariantMap selectedRow() const;
    // A row's name: a group's remark, else its name, else "群聊"; another
    // row's peer name, else "未知会话". Its preview: the last message's.
    Q_INVOKABLE static QString displayName(const QVariantMap& row);
    // A meeting invitation says what meetings know of its meeting.
    Q_INVOKABLE QString preview(const QVariantMap& row) const;

Q_SIGNALS:
    void changed();
    void excludedConversationIdChanged();

protected:
    // The table the default sources read: the one handed, else its
    // engine's, which the page's QML element takes as QML starts to build it.
    std::shared_ptr<ConversationStore> conversations_;
    // Likewise the meetings the previews read; none known ended until then.
    std::shared_ptr<MeetingStates> meetings_ = std::make_shared<NoMeetingStates>();

private:
    QString selected_;
    QString excluded_;
    QVariantList all_;
    QVariantList shown_;
    QString query_;
    bool loading_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Share-card targets: every stored conversation in store order, and the
// signed-in user's id.
class ShareCardPickerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList recentConversations READ recentConversations NOTIFY changed)
    Q_PROPERTY(QString myUserId READ myUserIdText NOTIFY changed)
public:
    explicit ShareCardPickerState(QObject* parent = nullptr);
    // The rows of conversations (none: the no-op table); the card goes out
    // in the name of userId's user (none: nobody, nothing is shared).
    ShareCardPickerState(std::shared_ptr<ConversationStore> conversations, std::shared_ptr<SignedInUserId> userId,
                         QObject* parent = nullptr);
    ~ShareCardPickerState() override;

    bool loading() const { return loading_; }
    const QVariantList& recentConversations() const { return recent_; }
    const std::optional<QString>& myUserId() const { return myUserId_; }
    QString myUserIdText() const { return myUserId_.value_or(QString()); }

    Q_INVOKABLE void start();
    QCoro::Task<void> loadRecentConversations();

    // Sends the card {name, avatarUrl, userId, username, isGroup} to the
    // row's conversation as a personal card (content type 13), from the
    // signed-in user; false (nothing sent) without a conversation id or a
    // known user. The server's answer is not waited for.
    Q_INVOKABLE bool shareTo(const QVariantMap& row, const QVariantMap& card);
    // A row's name and avatar: a group's name, else "群聊"; another row's
    // peer name, else "用户" (snake_case keys first, camelCase second).
    Q_INVOKABLE static QString rowName(const QVariantMap& row);
    Q_INVOKABLE static QString rowAvatar(const QVariantMap& row);

    // The connection the card goes over, handed once before the picker is
    // used: by the QML element, the one of its engine's pages. Until then
    // nothing can be shared.
    void attach(std::shared_ptr<ChatTransport> transport) { transport_ = std::move(transport); }

Q_SIGNALS:
    void changed();

protected:
    // The table the default sources read: the one handed, else its
    // engine's, which the page's QML element takes as QML starts to build it.
    std::shared_ptr<ConversationStore> conversations_;
    // Likewise the signed-in user's id.
    std::shared_ptr<SignedInUserId> userId_;

private:
    std::shared_ptr<ChatTransport> transport_ = std::make_shared<NoChatTransport>();
    bool loading_ = true;
    QVariantList recent_;
    std::optional<QString> myUserId_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The groups saved to contacts, by group name.
class SavedGroupsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
public:
    explicit SavedGroupsPageState(std::shared_ptr<GroupStore> store, QObject* parent = nullptr);
    ~SavedGroupsPageState() override;

    bool loading() const { return loading_; }
    const QVariantList& groups() const { return groups_; }

    Q_INVOKABLE void start();
    QCoro::Task<void> loadSavedGroups();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<GroupStore> store_;
    bool loading_ = true;
    QVariantList groups_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The followed official accounts (type 2), newest first, as channel items
// {id, type, peerUserName, peerUserAvatar, lastMessageTime, unreadCount}.
// Reloads after every conversation-list or sync answer, conversation
// update and authentication; of loads that overlap, only the last one
// started sets the list.
class ChannelsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList channels READ channels NOTIFY changed)
public:
    explicit ChannelsPageState(QObject* parent = nullptr);
    // Rows and the unread clear go to conversations (none: the no-op
    // table); the reloads follow events (none: nothing arrives).
    ChannelsPageState(std::shared_ptr<ConversationStore> conversations, std::shared_ptr<ConnectionEvents> events,
                      QObject* parent = nullptr);
    ~ChannelsPageState() override;

    bool loading() const { return loading_; }
    const QVariantList& channels() const { return channels_; }
    int loadsStarted() const { return loadsStarted_; }
    int tasksInFlight() const { return *inFlight_; }

    // Loads and subscribes.
    Q_INVOKABLE void start();
    QCoro::Task<void> loadOfficialAccounts();

    static QVariantMap channelItemOf(const QVariantMap& row);
    // "未知频道" for a channel without a name.
    Q_INVOKABLE static QString nameOf(const QVariantMap& channel);
    // The unread badge: nothing at 0, the count up to 99, then "99+".
    Q_INVOKABLE static QString badgeText(int unreadCount);
    // A tap on a channel: its unread count is cleared in the store (in the
    // background, only when there is one) and the chat's opening arguments
    // {id, conversationId, name, avatar, type 2} come back.
    Q_INVOKABLE QVariantMap openChannel(const QVariantMap& channel);
    // A channel's chat opened as a route has closed: the list is read again,
    // so a count that chat cleared is gone.
    Q_INVOKABLE void chatRouteClosed();

Q_SIGNALS:
    void changed();

protected:
    // The table the default sources read: the one handed, else its
    // engine's, which the page's QML element takes as QML starts to build it.
    std::shared_ptr<ConversationStore> conversations_;
    // Likewise the connection's streams; read once, by start().
    std::shared_ptr<ConnectionEvents> events_;

private:
    bool loading_ = true;
    QVariantList channels_;
    QMetaObject::Connection eventsSubscription_;
    QMetaObject::Connection authSubscription_;
    int loadsStarted_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

}  // namespace qv
