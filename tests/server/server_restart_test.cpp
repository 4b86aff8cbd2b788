// A server stopped and started again on its state folder goes on where it
// stopped: accounts, friends, groups, conversations, messages with their ids
// and seqs, read points and settings; the next message gets the next id and
// seq; nothing is seeded again on top of the kept state.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWebSocket>
#include <memory>

#include "account_store.h"
#include "friend_bridge.h"
#include "friend_store.h"
#include "group_hub.h"
#include "local_server.h"
#include "realtime_server.h"
#include "server/support/realtime_peer.h"
#include "server/support/server_fixture.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::waitUntil;

// The server as quorvane-server runs it: REST, the real-time side, the
// friend bridge, the groups and the demo seeds.
struct RunningServer {
    explicit RunningServer(const QString& stateDir) {
        server::ServerOptions options = test::ServerFixture::defaultOptions();
        options.stateDir = stateDir;
        http = std::make_unique<server::LocalServer>(options);
        QString error;
        if (!http->start(&error)) throw std::runtime_error(error.toStdString());
        realtime = std::make_unique<server::RealtimeServer>(http->accounts());
        if (!realtime->start(0, &error)) throw std::runtime_error(error.toStdString());
        server::connectFriendsToRealtime(*http, *realtime);
        groups = std::make_unique<server::GroupHub>(http->accounts(), *realtime);
        demo1 = http->accounts().findUser("demo1")->id;
        demo2 = http->accounts().findUser("demo2")->id;
        if (const auto d3 = http->accounts().findUser("demo3")) {
            demo3 = d3->id;
            realtime->seedDemoConversations(demo1, demo2, demo3);
            groups->seedDemoGroup(demo1, demo2, demo3);
        }
    }
    ~RunningServer() {
        groups.reset();
        realtime.reset();
        http.reset();
    }
    QString login(const QString& user, const QString& password = "demo1234") {
        const test::PlainReply reply = test::plainRequest(
            "POST", http->apiBaseUrl() + "/api/auth/login",
            QJsonDocument(QJsonObject{{"username", user}, {"password", password}, {"deviceId", "dev-1"}}).toJson());
        return reply.status == 200 ? reply.json().value("token").toString() : QString();
    }
    QString direct12() const { return server::privateConversationId(demo1, demo2); }

    std::unique_ptr<server::LocalServer> http;
    std::unique_ptr<server::RealtimeServer> realtime;
    std::unique_ptr<server::GroupHub> groups;
    qint64 demo1 = 0;
    qint64 demo2 = 0;
    qint64 demo3 = 0;
};

// A signed-in socket with the chat questions these tests ask.
class Peer : public test::RealtimePeer {
public:
    using RealtimePeer::RealtimePeer;
    QVariantMap ackOf(const QString& conversationId, const QString& text, const QString& clientId) {
        send({{"type", "chat_message"},
              {"clientMessageId", clientId},
              {"conversationId", conversationId},
              {"content", text},
              {"contentType", 0}});
        return next("message_sent_ack").value("data").toMap();
    }
    QVariantMap listRow(const QString& conversationId) {
        send({{"type", "v3_conversation_list"}, {"limit", 100}});
        for (const QVariant& row : next("v3_conversation_list_response").value("data").toList()) {
            if (row.toMap().value("conversationId") == conversationId) return row.toMap();
        }
        return {};
    }
};

QStringList idsAndSeqs(const QVariantList& messages) {
    QStringList out;
    for (const QVariant& m : messages) {
        out << m.toMap().value("id").toString() + "@" + m.toMap().value("seqId").toString() + ":" +
                   m.toMap().value("content").toString();
    }
    return out;
}

TEST(ServerRestart, KeepsWhatUsersMadeAndGoesOnWithTheNextIdAndSeq) {
    QTemporaryDir state;
    QStringList history;
    QString firstId;
    QString group;
    QString oldToken;
    {
        RunningServer s(state.path());
        ASSERT_EQ(s.http->accounts().createUser("erin", "erin-pass", "Erin", {}, 0, {}),
                  server::AccountStore::CreateResult::created);
        const qint64 erin = s.http->accounts().findUser("erin")->id;
        qint64 requestId = 0;
        ASSERT_EQ(s.http->friends().sendRequest(erin, s.demo1, "你好", {}, {}, &requestId),
                  server::FriendStore::RequestResult::sent);

        oldToken = s.login("demo1");
        Peer demo1(s.realtime->url(), oldToken);
        ASSERT_TRUE(demo1.authenticated);
        const QVariantMap ack = demo1.ackOf(s.direct12(), "重启之前", "c-1");
        firstId = ack.value("id").toString();
        EXPECT_EQ(ack.value("seqId").toLongLong(), 4);  // after the three seeded ones
        demo1.send({{"type", "set_conversation_pin"}, {"conversationId", s.direct12()}, {"pinned", true}});
        demo1.send({{"type", "set_conversation_mute"}, {"conversationId", "grp_demo"}, {"muted", true}});
        demo1.send({{"type", "set_conversation_peer_remark"}, {"conversationId", s.direct12()}, {"remark", "老二"}});
        EXPECT_FALSE(demo1.next("conversation_updated").isEmpty());
        EXPECT_FALSE(demo1.next("conversation_updated").isEmpty());
        EXPECT_FALSE(demo1.next("conversation_updated").isEmpty());

        group = s.groups->createGroup("周末小组", {s.demo1, s.demo2});
        s.groups->handle(s.demo1, {{"type", "group_set_mute_all"}, {"conversationId", group}, {"mute", true}});
        s.groups->handle(s.demo2,
                         {{"type", "group_update_my_nickname"}, {"conversationId", group}, {"nickname", "二号"}});
        s.groups->handle(s.demo1,
                         {{"type", "group_set_announcement"}, {"conversationId", group}, {"content", "周六见"}});
        s.groups->addJoinRequest(group, s.demo3, "让我进");
        history = idsAndSeqs(s.realtime->storedMessages(s.direct12()));
        ASSERT_EQ(history.size(), 4);
    }

    RunningServer s(state.path());
    // Accounts, sessions and friends.
    EXPECT_FALSE(s.login("erin", "erin-pass").isEmpty());
    EXPECT_TRUE(s.login("erin", "wrong").isEmpty());
    EXPECT_TRUE(s.http->accounts().userForToken(oldToken).has_value());
    EXPECT_TRUE(s.http->friends().areFriends(s.demo1, s.demo2));
    EXPECT_EQ(s.http->friends().pendingRequests(s.demo1).size(), 1);

    // Messages with their ids and seqs, nothing seeded again.
    EXPECT_EQ(idsAndSeqs(s.realtime->storedMessages(s.direct12())), history);
    EXPECT_EQ(s.realtime->storedMessages("grp_demo").size(), 3);

    // Each member's own settings and read points.
    const auto pin = s.realtime->settingsOf(s.demo1, s.direct12());
    EXPECT_TRUE(pin.pinned);
    EXPECT_EQ(pin.peerRemark.toString(), "老二");
    EXPECT_TRUE(s.realtime->settingsOf(s.demo1, "grp_demo").muted);
    EXPECT_FALSE(s.realtime->settingsOf(s.demo2, s.direct12()).pinned);
    EXPECT_EQ(s.realtime->readPoint(s.demo1, s.direct12()), 4);

    // The group with its members, roles, settings and requests; the demo
    // group was not made a second time, so the next group id follows.
    const server::GroupHub::Group* g = s.groups->group(group);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, "周末小组");
    EXPECT_EQ(g->members.keys(), (QList<qint64>{s.demo1, s.demo2}));
    EXPECT_EQ(g->ownerId(), s.demo1);
    EXPECT_EQ(g->members.value(s.demo2).nickname, "二号");
    EXPECT_TRUE(g->muteAll);
    ASSERT_EQ(g->announcements.size(), 1);
    EXPECT_EQ(g->announcements.first().toMap().value("content").toString(), "周六见");
    ASSERT_EQ(s.groups->joinRequests().size(), 1);
    EXPECT_EQ(s.groups->joinRequests().first().applicantId, s.demo3);
    EXPECT_EQ(s.groups->createGroup("又一个", {s.demo1}), "grp_3");

    // What a client sees: the list as it was, and the next message goes on
    // with the next id and seq.
    Peer demo1(s.realtime->url(), s.login("demo1"));
    ASSERT_TRUE(demo1.authenticated);
    const QVariantMap row = demo1.listRow(s.direct12());
    EXPECT_EQ(row.value("lastMessageContent").toString(), "重启之前");
    EXPECT_EQ(row.value("serverMaxSeqId").toLongLong(), 4);
    EXPECT_TRUE(row.value("pinned").toBool());
    const QVariantMap groupRow = demo1.listRow(group);
    EXPECT_EQ(groupRow.value("type").toInt(), 1);
    EXPECT_EQ(groupRow.value("groupName").toString(), "周末小组");
    const QVariantMap ack = demo1.ackOf(s.direct12(), "重启之后", "c-2");
    EXPECT_EQ(ack.value("seqId").toLongLong(), 5);
    EXPECT_EQ(ack.value("id").toString(), "srv-" + QString::number(firstId.mid(4).toLongLong() + 1));
    // A resend of a message from before the restart is still recognised.
    EXPECT_EQ(demo1.ackOf(s.direct12(), "重启之前", "c-1").value("id").toString(), firstId);
}

TEST(ServerRestart, SeedsOnlyANewStateAndKeepsNothingWithoutAFolder) {
    QTemporaryDir state;
    const int bulk = 3;
    {
        RunningServer s(state.path());
        s.realtime->seedBulkConversations(s.demo1, bulk, 2);
        s.http->accounts().deleteUser(s.demo3);
    }
    {
        RunningServer s(state.path());
        s.realtime->seedBulkConversations(s.demo1, bulk, 2);
        // A deleted demo account stays deleted; the seeds are not repeated.
        EXPECT_FALSE(s.http->accounts().findUser("demo3").has_value());
        EXPECT_EQ(s.realtime->storedMessages(s.direct12()).size(), 3);
        for (int i = 0; i < bulk; ++i) {
            EXPECT_EQ(s.realtime->storedMessages(QStringLiteral("bulk_%1_%2").arg(s.demo1).arg(i)).size(), 2);
        }
        EXPECT_EQ(s.groups->group("grp_1")->name, "演示管理群");
        EXPECT_EQ(s.groups->createGroup("新群", {s.demo1}), "grp_2");
    }
    // In memory: every start is a new state of its own.
    for (int run = 0; run < 2; ++run) {
        RunningServer s(QString{});
        s.realtime->appendMessage(s.direct12(), s.demo1, "只在内存里");
        EXPECT_EQ(s.realtime->storedMessages(s.direct12()).size(), 4);
        EXPECT_EQ(s.realtime->storedMessages(s.direct12()).last().toMap().value("seqId").toLongLong(), 4);
    }
}

}  // namespace
}  // namespace qv
