#pragma once

#include <QJsonDocument>

#include "core/net/api_client.h"
#include "group_hub.h"
#include "im/api/database_conversation_store.h"
#include "im/api/connection_groups.h"
#include "im/api/ws_conversation_commands.h"
#include "im/api/ws_chat_transport.h"
#include "im/ws/ws_test_support.h"
#include "local_server.h"

namespace qv::test {

// The local server with its group hub, and signed-in clients whose hook
// records, group channel and group store are those of the last one signed
// in.
class GroupsFixture : public WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        hub = std::make_unique<server::GroupHub>(server->server().accounts(), *realtime);
        server::registerGroupInviteRoutes(server->server(), *hub);
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        me = makeAccount(QStringLiteral("me"));
        bob = makeAccount(QStringLiteral("bob"));
        carol = makeAccount(QStringLiteral("carol"));
    }

    void TearDown() override {
        auto idle = [this] {
            for (auto& c : clients) {
                if (c->pendingPersistence() != 0) return false;
            }
            return true;
        };
        waitUntil(idle, 5000);
        ApiClient::instance().clearToken();
        WsFixture::TearDown();
        // The real-time side holds handlers into the hub until it is gone.
        hub.reset();
    }

    // Signs the account in, connects and waits for its authentication; the
    // channel, the store and the transport are this client's.
    WsClient& connectAs(const WsAccount& account) {
        WsClient& client = signIn(account, true);
        transport = std::make_shared<WsChatTransport>(client);
        conversations = {std::make_shared<DatabaseConversationStore>(*databases.back()),
                         std::make_shared<WsConversationCommands>(client)};
        groups = std::make_shared<ConnectionGroupChannel>(&client);
        groupStore = std::make_shared<StoredGroups>(databases.back().get());
        ApiClient::instance().setToken(account.token);
        runTask(client.connect());
        EXPECT_TRUE(waitAuthenticated(client));
        return client;
    }

    // The newest frame of the type the server received from the user.
    std::optional<QVariantMap> lastFrame(const QString& type, qint64 userId = 0) const {
        const auto frames = realtime->framesOfType(type);
        for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
            if (userId == 0 || it->userId == userId) return it->event;
        }
        return std::nullopt;
    }

    QString id(const WsAccount& a) const { return QString::number(a.userId); }

    // The conversations table and the settings commands of the last
    // account connected, for the pages a test makes.
    ConversationAccess conversations;
    std::unique_ptr<server::GroupHub> hub;
    // The connection of the pages made after connectAs.
    std::shared_ptr<ChatTransport> transport = std::make_shared<NoChatTransport>();
    // Until an account connects: nothing heard, sent or stored.
    std::shared_ptr<GroupChannel> groups = std::make_shared<NoGroupChannel>();
    std::shared_ptr<GroupStore> groupStore = std::make_shared<NoGroupStore>();
    WsAccount me;
    WsAccount bob;
    WsAccount carol;
};

// Records the events of a client's group stream.
class GroupEventLog : public QObject {
public:
    explicit GroupEventLog(WsClient& client) {
        QObject::connect(&client, &WsClient::groupEvent, this, [this](const QVariantMap& e) { events.append(e); });
    }
    int count(const QString& type) const {
        int n = 0;
        for (const QVariantMap& e : events) n += e.value("type").toString() == type ? 1 : 0;
        return n;
    }
    std::optional<QVariantMap> last(const QString& type) const {
        for (auto it = events.crbegin(); it != events.crend(); ++it) {
            if (it->value("type").toString() == type) return *it;
        }
        return std::nullopt;
    }
    QList<QVariantMap> events;
};

}  // namespace qv::test
