#pragma once

#include <QJsonArray>
#include <QUrl>

#include "core/net/api_client.h"
#include "features/contacts/contacts_wiring.h"
#include "features/contacts/friend_service.h"
#include "friend_bridge.h"
#include "friend_store.h"
#include "im/api/database_conversation_store.h"
#include "im/api/database_friend_store.h"
#include "im/api/connection_friends.h"
#include "im/api/ws_conversation_commands.h"
#include "im/ws/ws_test_support.h"
#include "support/fake_friend_store.h"

namespace qv::test {

// The local server (REST and real time, joined by the friend bridge), the
// process's REST client pointed at it, and one signed-in user with a real
// store file.
class ContactsFixture : public WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        server::connectFriendsToRealtime(server->server(), *realtime);
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        ApiClient::instance().clearToken();
        QObject::connect(&ApiClient::instance().http(), &HttpClient::transferStarted, &urlLog,
                         [this](const QUrl& url) { urls.append(url.toString(QUrl::FullyEncoded)); });
        me = makeAccount(QStringLiteral("me"));
    }

    void TearDown() override {
        // Store writes of inbound events still running would outlive their
        // store; some pace themselves on the manual clock (the stale
        // conversations' sync before a list is merged), so it moves on.
        auto idle = [this] {
            for (auto& c : clients) {
                if (c->pendingPersistence() != 0) return false;
            }
            return true;
        };
        for (int step = 0; step < 100 && !idle(); ++step) {
            clock.advance(100);
            waitUntil(idle, 3);
        }
        QObject::disconnect(&ApiClient::instance().http(), nullptr, &urlLog, nullptr);
        ApiClient::instance().clearToken();
        FriendService::attach(nullptr, nullptr, nullptr);
        WsFixture::TearDown();
    }

    // Signs me in: token stored, store file open, the friend service wired
    // into the real-time client over my store's friends (through
    // friendStore, which a test may answer for) and conversations.
    WsClient& signInMe(bool connect = false) {
        WsClient& client = signIn(me, connect);
        friendStore = std::make_shared<FakeFriendStore>();
        friendStore->fallback = std::make_shared<DatabaseFriendStore>(db());
        wireFriendService(client, std::make_shared<ConnectionFriendEvents>(&client), friendStore,
                          std::make_shared<DatabaseConversationStore>(db()));
        myClient = &client;
        return client;
    }
    ImDatabase& db() { return *databases.back(); }
    // The conversations table of my store, and the settings commands on my
    // connection, for the pages a test makes.
    ConversationAccess conversations() {
        return {std::make_shared<DatabaseConversationStore>(db()), std::make_shared<WsConversationCommands>(*myClient)};
    }
    WsClient* myClient = nullptr;
    std::shared_ptr<FakeFriendStore> friendStore;

    server::FriendStore& friends() { return server->server().friends(); }
    void befriend(const WsAccount& a, const WsAccount& b) { friends().befriend(a.userId, b.userId); }
    QString id(const WsAccount& a) const { return QString::number(a.userId); }

    int requestsTo(const QString& apiPath) {
        return static_cast<int>(server->control().receivedFor(server::LocalServer::kApiBasePath + apiPath).size());
    }
    QJsonObject lastBody(const QString& apiPath) {
        const auto received = server->control().receivedFor(server::LocalServer::kApiBasePath + apiPath);
        return received.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(received.last().body).object();
    }
    QStringList localFriendIds() {
        QStringList ids;
        for (const QVariant& f : runTask(db().groupFriends().getFriends())) {
            ids.append(f.toMap().value("userId").toString());
        }
        ids.sort();
        return ids;
    }
    void fault(const QString& apiPath, int status, int times = -1) {
        server::FaultRule rule;
        rule.pathPrefix = server::LocalServer::kApiBasePath + apiPath;
        rule.refuseStatus = status;
        rule.refuseMessage = QStringLiteral("服务器内部错误");
        rule.refuseCode = QStringLiteral("INTERNAL");
        rule.times = times;
        server->control().addFault(rule);
    }

    WsAccount me;
    QObject urlLog;
    QStringList urls;
};

}  // namespace qv::test
