#pragma once

// Two clients of one process signed in against the local server over
// loopback, and B's open chat with A over B's store and connection, as the
// latency benches measure them: A sends, B's chat list shows the row.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "account_store.h"
#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "im/api/database_conversation_store.h"
#include "im/api/database_message_store.h"
#include "im/api/group_channel.h"
#include "im/api/ws_chat_transport.h"
#include "im/chat/chat_message_controller.h"
#include "im/chat/chat_message_list_model.h"
#include "event_loop_wait.h"
#include "im/ws/ws_client.h"
#include "local_server.h"
#include "platform/fake/fake_platform.h"
#include "realtime_server.h"
#include "support/fake_session_credentials.h"

namespace qv::bench {

struct LoopbackAccount {
    qint64 id = 0;
    QString token;
};

// The process (its home, preferences and SDK), the local server with its
// real-time side, and, once signIn() has run, the accounts alice (A) and
// bob (B) of one conversation, each with its store and its connection.
// B is the process's signed-in user; A signs in as itself. A bench that
// runs more of the server (a call hub, a relay) starts it between the
// constructor and signIn(), so the clients find it there.
class LoopbackChatPair {
public:
    explicit LoopbackChatPair(const char* benchName) : name_(benchName) {
        setDebugConsolePrint([](const QString&) {});
        qputenv("QUORVANE_HOME", dir_.path().toUtf8());
        platform_ = std::make_unique<platform::FakePlatform>(dir_.path().toStdString());
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesBackend::instance().resetForTests();
        PreferencesBackend::instance().setScope(QStringLiteral("l_"), dir_.filePath("prefs.json"));

        server::ServerOptions options;
        options.port = 0;
        options.passwordIterations = 1;
        options.seedDemoAccounts = false;
        server = std::make_unique<server::LocalServer>(options);
        server->start();
        realtime = std::make_unique<server::RealtimeServer>(server->accounts());
        realtime->start();
    }
    LoopbackChatPair(const LoopbackChatPair&) = delete;
    LoopbackChatPair& operator=(const LoopbackChatPair&) = delete;
    ~LoopbackChatPair() {
        closeClients();
        realtime.reset();
        server.reset();
        platform_.reset();
        // The instance lock lies in the temporary home: let go of it before
        // the home is removed.
        InstanceScope::instance().release();
    }

    // False, with a line on stderr, when the clients did not sign in.
    bool signIn() {
        a = account(QStringLiteral("alice"));
        b = account(QStringLiteral("bob"));
        conversationId = QStringLiteral("p_%1_%2").arg(a.id).arg(b.id);
        realtime->setConversationMembers(conversationId, {a.id, b.id});

        PreferencesStore::backend().setString("userId", QString::number(b.id));
        SecureStorage::instance().writeToken(b.token);
        dbA = std::make_unique<ImDatabase>();
        dbB = std::make_unique<ImDatabase>();
        runVoid(dbA->switchUser(QString::number(a.id)));
        runVoid(dbB->switchUser(QString::number(b.id)));
        // Whatever the process keeps is B's.
        clientA = std::make_unique<WsClient>(
            dbA.get(), test::FakeSessionCredentials::of(QString::number(a.id), std::optional<QString>(a.token)));
        clientB = std::make_unique<WsClient>(dbB.get());
        bool bootedB = false;
        const QMetaObject::Connection booted =
            QObject::connect(clientB.get(), &WsClient::authSuccessSignal, clientB.get(), [&] { bootedB = true; });
        clientA->setBaseUrl(realtime->url());
        clientB->setBaseUrl(realtime->url());
        const bool signedIn = waitFor([&] {
            return clientA->isAuthenticated() && bootedB && !clientA->authSuccessSignalPending() &&
                   clientB->pendingPersistence() == 0;
        });
        QObject::disconnect(booted);
        if (!signedIn) std::fprintf(stderr, "%s: the clients did not sign in\n", name_);
        return signedIn;
    }

    // The acknowledgements and store writes of both sides have settled, so
    // that the next measurement starts on quiet connections.
    void settle() {
        waitFor([&] { return clientA->pendingPersistence() == 0 && clientB->pendingPersistence() == 0; });
    }

    // The connections first, then their stores; the servers stay up for
    // whatever the bench still runs against them.
    void closeClients() {
        clientA.reset();
        clientB.reset();
        dbA.reset();
        dbB.reset();
    }

    const char* name() const { return name_; }

    std::unique_ptr<server::LocalServer> server;
    std::unique_ptr<server::RealtimeServer> realtime;
    LoopbackAccount a;
    LoopbackAccount b;
    QString conversationId;
    std::unique_ptr<ImDatabase> dbA;
    std::unique_ptr<ImDatabase> dbB;
    std::unique_ptr<WsClient> clientA;
    std::unique_ptr<WsClient> clientB;

private:
    LoopbackAccount account(const QString& name) {
        server::UserRecord user;
        server->accounts().createUser(name, "pw-123456", name, {}, 0, {}, &user);
        return LoopbackAccount{user.id, server->accounts().createSession(user.id, {"dev", "dev", "windows", "1.0+1"})};
    }

    const char* name_;
    QTemporaryDir dir_;
    std::unique_ptr<platform::FakePlatform> platform_;
};

// B's chat with A over B's store and connection, as a page of the app makes
// it; a one-to-one chat, so no group channel or member store, and no media.
// It notes when the row of the message last sent from A reaches its list.
class LoopbackOpenChat {
public:
    LoopbackOpenChat(LoopbackChatPair& pair, const QElapsedTimer& clock)
        : pair_(pair),
          clock_(clock),
          controller_(std::make_unique<ChatMessageController>(
              ChatOpenRequest{{{"id", pair.conversationId},
                               {"type", 0},
                               {"peerUserId", QString::number(pair.a.id)},
                               {"isFriend", true}},
                              std::nullopt,
                              false},
              ChatServices{.conversations = std::make_shared<DatabaseConversationStore>(*pair.dbB),
                           .media = ChatMediaTools::none(),
                           .groups = std::make_shared<NoGroupChannel>(),
                           .groupStore = std::make_shared<NoGroupStore>(),
                           .transport = std::make_shared<WsChatTransport>(*pair.clientB),
                           .messages = std::make_shared<DatabaseMessageStore>(*pair.dbB)})) {
        runVoid(controller_->open());
        model_.setController(controller_.get());
        QObject::connect(
            &model_, &QAbstractItemModel::rowsInserted, &model_, [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last && !rowAt; ++row) {
                    if (model_.data(model_.index(row), ChatMessageListModel::ContentRole).toString() == expected_)
                        rowAt = clock_.nsecsElapsed();
                }
            });
    }
    LoopbackOpenChat(const LoopbackOpenChat&) = delete;
    LoopbackOpenChat& operator=(const LoopbackOpenChat&) = delete;
    ~LoopbackOpenChat() {
        model_.setController(nullptr);
        controller_->dispose();
    }

    // A sends that text to B; the clock's reading at the send.
    qint64 sendFromA(const QString& text) {
        expected_ = text;
        rowAt.reset();
        ChatMessageArgs args;
        args.conversationId = pair_.conversationId;
        args.content = text;
        const qint64 sentAt = clock_.nsecsElapsed();
        pair_.clientA->chat().send(args);
        return sentAt;
    }

    int rowCount() const { return model_.rowCount(); }

    // When the row of the last text sent reached B's list, on the clock.
    std::optional<qint64> rowAt;

private:
    LoopbackChatPair& pair_;
    const QElapsedTimer& clock_;
    std::unique_ptr<ChatMessageController> controller_;
    ChatMessageListModel model_;
    QString expected_;
};

}  // namespace qv::bench
