// Invites end to end in built clients: a group's saved QR card recognised
// by a non-member leads to a join request that the owner accepts; links
// given at launch wait for the sign-in and then open their pages; a link
// given to a second start goes to the running client.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "app_fixture.h"
#include "group_hub.h"
#include "media_store.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppGroupLinksTest : public test::AppTwoClientsTest {
protected:
    void SetUp() override {
        test::AppTwoClientsTest::SetUp();
        groups = std::make_unique<server::GroupHub>(server.http.accounts(), server.realtime);
        server::registerGroupInviteRoutes(server.http, *groups);
        // Joining needs the owner's consent ("仅管理员"), so a request is made.
        gid = groups->createGroup(QStringLiteral("登山队"), {server.demo1, server.demo2});
        groups->mutableGroup(gid)->joinMode = 2;
    }
    static void click(Client& c, const QString& target) {
        ASSERT_EQ(c.ask(QStringLiteral("click ") + target), QStringLiteral("clicked")) << target.toStdString();
    }
    static QString path(const QTemporaryDir& home) { return QDir(home.path()).canonicalPath(); }
    QString groupLink() { return server.http.origin() + QStringLiteral("/invitegroup?=") + groups->inviteCodeFor(gid); }
    // The landing page of the group, loaded (not its error view).
    static void showsLanding(Client& c) {
        ASSERT_TRUE(c.waitFor(QStringLiteral("groupInviteLandingPage"), 20000));
        EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop landingGroupName text"), QStringLiteral("value 登山队")))
            << c.ask(QStringLiteral("prop landingErrorText text")).toStdString();
        EXPECT_EQ(c.ask(QStringLiteral("find landingError")), QStringLiteral("missing"));
    }
    // A client started with the arguments, on its login page.
    std::unique_ptr<server::GroupHub> groups;
    QString gid;
};

// demo1, the owner, saves the group's card; the picture reaches demo3 in
// their chat, whose viewer recognises it and opens the landing page;
// demo3 applies, demo1 accepts on "入群申请", and demo3 has the group.
TEST_F(AppGroupLinksTest, ASavedGroupCardLeadsANonMemberIntoTheGroupOnceTheOwnerAccepts) {
    one = test::logIn(path(home1), QStringLiteral("demo1"), 4);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    ASSERT_TRUE(test::waitUntil([&] { return test::rowOf(a, gid) >= 0; }));
    ASSERT_EQ(a.ask(QStringLiteral("clickrow conversationList %1").arg(test::rowOf(a, gid))), "clicked");
    ASSERT_EQ(a.ask("wait chatPage"), "found");
    settled(a);
    click(a, QStringLiteral("chatDetailsButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("groupInfoRoutePage")));
    ASSERT_TRUE(a.waitForAnswer("prop renamePencil visible", "value true"));
    settled(a);
    tap(a, QStringLiteral("groupQrRow"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("saveQrButton"), 15000));
    // Usable once the server's code is drawn.
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop saveQrButton enabled"), QStringLiteral("value true"), 15000));
    settled(a);
    click(a, QStringLiteral("saveQrButton"));
    // Where the picture went, as the toast tells the user.
    const QString savedTo = QStringLiteral("value 已保存到 ");
    QString toast;
    ASSERT_TRUE(test::waitUntil([&] {
        toast = a.ask(QStringLiteral("prop appToastText text"));
        return toast.startsWith(savedTo);
    })) << toast.toStdString();
    QFile card(toast.mid(savedTo.size()));
    ASSERT_TRUE(test::waitUntil([&] { return QImage(card.fileName()).width() > 0; }));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    server.http.media().putObject("primary", "chat/group-card.png", card.readAll(), "image/png");

    two = test::logIn(path(home2), QStringLiteral("demo3"));
    ASSERT_FALSE(HasFailure());
    Client& b = *two;
    const QString d13 = server::privateConversationId(server.demo1, server.demo3);
    test::openChat(b, d13);
    const QVariantMap sent =
        server.say(d13, server.demo1,
                   QStringLiteral("{\"url\":\"%1\",\"width\":600,\"height\":800}")
                       .arg(server.http.origin() + QStringLiteral("/oss/primary/chat/group-card.png")),
                   {{"contentType", 1}}, server.demo3);
    ASSERT_TRUE(test::waitUntil([&] { return test::message(b, 0, "messageId") == sent.value("id").toString(); }));
    ASSERT_EQ(b.ask(QStringLiteral("clickrow messageList 0 left imageBubble")), QStringLiteral("clicked"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("viewerScan")));
    settled(b);
    click(b, QStringLiteral("viewerScan"));
    showsLanding(b);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(b.waitForAnswer(QStringLiteral("prop landingActionButton text"), QStringLiteral("value 申请入群")));
    settled(b);
    click(b, QStringLiteral("landingActionButton"));
    EXPECT_TRUE(test::toastSays(b, QStringLiteral("申请已发送，等待管理员审核")));
    ASSERT_TRUE(b.waitForAnswer(QStringLiteral("find groupInviteLandingPage"), QStringLiteral("missing")));

    // The owner leaves the card for the info page's "入群申请".
    click(a, QStringLiteral("pageBackButton"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("groupInfoRoutePage")));
    settled(a);
    ASSERT_TRUE(a.ask(QStringLiteral("scroll groupInfoScroll 1000")).startsWith("scrolled"));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("click joinRequestsRow"), QStringLiteral("clicked")));
    ASSERT_TRUE(a.waitFor(QStringLiteral("groupJoinRequestsPage")));
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("prop joinRequestList count"), QStringLiteral("value 1")));
    settled(a);
    ASSERT_TRUE(a.waitForAnswer(QStringLiteral("click approveButton"), QStringLiteral("clicked")));
    EXPECT_TRUE(a.waitFor(QStringLiteral("joinRequestsEmpty")));

    EXPECT_TRUE(groups->group(gid)->members.contains(server.demo3));
    EXPECT_TRUE(test::waitUntil([&] { return test::rowOf(b, gid) >= 0; }, 15000));
}

// A link the client is started with meets the login page: nothing opens
// there, and its page opens over the home once the sign-in has ended.
TEST_F(AppGroupLinksTest, ALaunchLinkOpensItsPageOnceTheSignInHasEnded) {
    const QString demo2Name = server.http.accounts().userById(server.demo2)->displayName;
    struct Case {
        const char* name;
        QString link;
        const char* page;   // what the link opens
        const char* shown;  // an item of it and its text
        QString shownText;
    };
    const Case cases[] = {
        {"group invite", groupLink(), "groupInviteLandingPage", "landingGroupName", QStringLiteral("登山队")},
        {"user invite", QStringLiteral("pendrak://invite?=%1").arg(server.demo2), "userInfoPage", "profileName",
         demo2Name},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        auto c = test::openLoginPage(path(home), {k.link});
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(c->ask(QStringLiteral("find ") + k.page), QStringLiteral("missing"));
        test::submitLogin(*c, QStringLiteral("demo3"));
        ASSERT_TRUE(c->waitFor(QString::fromLatin1(k.page), 20000));
        EXPECT_TRUE(c->waitForAnswer(QStringLiteral("prop %1 text").arg(QLatin1String(k.shown)),
                                     QStringLiteral("value ") + k.shownText));
        EXPECT_EQ(c->ask(QStringLiteral("find landingError")), QStringLiteral("missing"));
        EXPECT_TRUE(c->quit());
    }
}

// While demo3's client runs, the program started again with a group link
// (as the desktop starts it for a link of its schemes) hands the link over
// and ends; the running client shows the landing page.
TEST_F(AppGroupLinksTest, ALinkGivenToASecondStartOpensInTheRunningClient) {
    one = test::logIn(path(home1), QStringLiteral("demo3"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    EXPECT_EQ(a.ask(QStringLiteral("find groupInviteLandingPage")), QStringLiteral("missing"));

    Client second(path(home1), QStringLiteral(QV_APP_BINARY), {groupLink()});
    ASSERT_TRUE(second.started);
    ASSERT_TRUE(second.process.waitForFinished(20000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    showsLanding(a);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop landingActionButton text"), QStringLiteral("value 申请入群")));
}

}  // namespace
}  // namespace qv
