#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "group_hub.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::message;

// What a newcomer meets first with the bundled server, in two built
// clients: the seeded group 演示群 whole for each member, and the peer's
// "在线" in the chat header while the peer runs.
class AppDemoBackendTest : public test::AppTwoClientsTest {
protected:
    void SetUp() override {
        AppTwoClientsTest::SetUp();
        // The group service, as quorvane-server runs it over the seeds.
        groups = std::make_unique<server::GroupHub>(server.http.accounts(), server.realtime);
    }
    void TearDown() override {
        AppTwoClientsTest::TearDown();
        groups.reset();
    }
    static QString id(qint64 user) { return QString::number(user); }
    static bool shows(Client& c, const QString& objectName) {
        return c.ask(QStringLiteral("wait ") + objectName) == u"found";
    }
    // The probe finds only what is shown.
    static bool hidden(Client& c, const QString& objectName, int limitMs = 10000) {
        return test::waitUntil([&] { return c.ask(QStringLiteral("find ") + objectName) == u"missing"; }, limitMs);
    }
    static bool saysOnline(Client& c) {
        return c.waitForAnswer(QStringLiteral("prop chatSubtitleText text"), QStringLiteral("value 在线"));
    }

    std::unique_ptr<server::GroupHub> groups;
};

// Each demo member opens 演示群 from the list: the title counts three,
// others' messages carry their names, "@" lists the other members and a
// message mentioning one goes out, the info page's strip shows all three,
// and nothing is refused on the way.
TEST_F(AppDemoBackendTest, EachMemberOpensTheSeededGroupWhole) {
    const QString group = QStringLiteral("grp_demo");
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    struct Seat {
        Client* client;
        qint64 self;
        QList<qint64> others;
        QString reply;
    };
    const QList<Seat> seats{{one.get(), server.demo1, {server.demo2, server.demo3}, QStringLiteral("收到")},
                            {two.get(), server.demo2, {server.demo1, server.demo3}, QStringLiteral("好的")}};
    for (const Seat& seat : seats) {
        SCOPED_TRACE(id(seat.self).toStdString());
        Client& c = *seat.client;
        test::openChat(c, group);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop chatTitle text"), QStringLiteral("value 演示群(3)")));

        // The newest message that is someone else's names its sender above
        // the bubble.
        QVariantMap othersLast;
        for (const QVariant& m : server.realtime.storedMessages(group)) {
            if (m.toMap().value("senderId").toString() != id(seat.self)) othersLast = m.toMap();
        }
        const QString othersName =
            server.http.accounts().userById(othersLast.value("senderId").toLongLong())->displayName;
        const QString row = "chatMessage_" + othersLast.value("id").toString();
        ASSERT_TRUE(c.waitFor(row)) << othersLast.value("content").toString().toStdString();
        EXPECT_TRUE(c.waitForAnswer("prop " + row + "/senderName text", "value " + othersName, 15000))
            << c.ask("prop " + row + "/senderName text").toStdString();

        // "@" in the input opens the picker with the other members; the one
        // picked is mentioned by the message sent.
        ASSERT_EQ(c.ask(QStringLiteral("click composerInput")), QStringLiteral("clicked"));
        ASSERT_EQ(c.ask(QStringLiteral("type composerInput @")), QStringLiteral("typed"));
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop mentionPicker visible"), QStringLiteral("value true")));
        for (const qint64 other : seat.others) {
            EXPECT_TRUE(c.waitFor("mentionRow_" + id(other))) << other;
        }
        EXPECT_EQ(c.ask("find mentionRow_" + id(seat.self)), QStringLiteral("missing"));
        const qint64 picked = seat.others.last();
        ASSERT_EQ(c.ask("click mentionRow_" + id(picked)), QStringLiteral("clicked"));
        ASSERT_TRUE(hidden(c, QStringLiteral("mentionPicker")));
        ASSERT_EQ(c.ask("commit composerInput " + seat.reply), QStringLiteral("committed"));
        const qsizetype stored = server.realtime.storedMessages(group).size();
        ASSERT_EQ(c.ask(QStringLiteral("key composerInput Return")), QStringLiteral("pressed"));
        ASSERT_TRUE(test::waitUntil([&] { return server.realtime.storedMessages(group).size() == stored + 1; }));
        const QVariantMap sent = server.realtime.storedMessages(group).last().toMap();
        EXPECT_EQ(sent.value("senderId").toString(), id(seat.self));
        EXPECT_EQ(sent.value("mentions").toList(), QVariantList{id(picked)});
        ASSERT_TRUE(test::newestIs(c, sent.value("content").toString(), QStringLiteral("true")));

        // The info page's strip holds all three.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
        // Once a banner of another conversation's message has gone.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("click chatDetailsButton"), QStringLiteral("clicked")));
        ASSERT_TRUE(shows(c, QStringLiteral("groupInfoRoutePage")));
        for (const qint64 member : {server.demo1, server.demo2, server.demo3}) {
            EXPECT_TRUE(c.waitFor("memberTile_" + id(member))) << member;
        }
        EXPECT_EQ(c.value(QStringLiteral("prop memberGridCount text")), QStringLiteral("(3)"));
        EXPECT_NE(c.value(QStringLiteral("prop appToastText text")), QStringLiteral("你不在该群聊中"));
    }
}

// demo1's chat with demo2 says "在线" while demo2's client runs, and stops
// saying it once demo2 has quit.
TEST_F(AppDemoBackendTest, ThePeersOnlineMarkFollowsThePeersClient) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, d12);
    ASSERT_FALSE(HasFailure());
    // demo2 is not signed in anywhere yet.
    ASSERT_TRUE(test::waitUntil([&] { return !server.realtime.framesOfType("presence_query").isEmpty(); }));
    EXPECT_EQ(a.ask(QStringLiteral("find chatSubtitle")), QStringLiteral("missing"));

    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(saysOnline(a));
    EXPECT_EQ(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_demo_backend_online.png")),
              QStringLiteral("grabbed"));

    // A chat opened while the peer runs asks and is told at once.
    test::quitClients({one.get()});
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    test::openChat(*one, d12);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(saysOnline(*one));

    ASSERT_TRUE(two->quit());
    EXPECT_TRUE(hidden(*one, QStringLiteral("chatSubtitle"), 10000));
}

}  // namespace
}  // namespace qv
