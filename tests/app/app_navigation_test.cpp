#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "group_hub.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::listValue;
using test::rowOf;

// Two built clients, demo1 and demo2, on a local server that also keeps
// groups: the pages a user opens over the home, how they leave them, and
// what a group change does at both ends.
class AppNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        groups = std::make_unique<server::GroupHub>(server.http.accounts(), server.realtime);
        d12 = server::privateConversationId(server.demo1, server.demo2);
        ASSERT_TRUE(home1.isValid() && home2.isValid());
    }
    void TearDown() override {
        for (auto* c : {one.get(), two.get()}) {
            if (c && c->process.state() == QProcess::Running) {
                EXPECT_TRUE(c->quit());
            }
        }
    }
    static QString path(const QTemporaryDir& home) { return QDir(home.path()).canonicalPath(); }
    std::unique_ptr<Client> logIn(const QTemporaryDir& home, const QString& user, int listCount = 3) {
        return test::logIn(path(home), user, listCount);
    }
    static QString id(qint64 user) { return QString::number(user); }
    // Routes take no input while they slide in or out.
    static bool settled(Client& c) {
        return c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false"));
    }
    static bool shows(Client& c, const QString& objectName) {
        return c.ask(QStringLiteral("wait ") + objectName) == u"found";
    }
    static bool gone(Client& c, const QString& objectName) {
        return test::waitUntil([&] { return c.ask(QStringLiteral("find ") + objectName) == u"missing"; });
    }
    static ::testing::AssertionResult titleIs(Client& c, const QString& title) {
        if (c.waitForAnswer(QStringLiteral("prop chatTitle text"), QStringLiteral("value ") + title, 15000)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the title is " << c.ask(QStringLiteral("prop chatTitle text")).toStdString();
    }
    // A tap on the conversation's tile; a group without messages shows no
    // message list, only the chat page.
    static void openConversation(Client& c, const QString& conversationId) {
        ASSERT_TRUE(test::waitUntil([&] { return rowOf(c, conversationId) >= 0; }));
        ASSERT_EQ(c.ask(QStringLiteral("clickrow conversationList %1").arg(rowOf(c, conversationId))), "clicked");
        ASSERT_TRUE(shows(c, QStringLiteral("chatPage")));
    }
    // demo1's "创建群聊" from the list's add menu, with the friend picked,
    // up to the new group's chat; the group's id.
    QString createGroup(Client& c, const QString& name, qint64 member) {
        EXPECT_EQ(c.ask(QStringLiteral("click chatListAddButton")), QStringLiteral("clicked"));
        EXPECT_TRUE(shows(c, QStringLiteral("addMenuCreateGroup")));
        EXPECT_EQ(c.ask(QStringLiteral("click addMenuCreateGroup")), QStringLiteral("clicked"));
        EXPECT_TRUE(shows(c, QStringLiteral("createGroupPage")));
        EXPECT_TRUE(settled(c));
        EXPECT_TRUE(test::enterText(c, QStringLiteral("groupNameField"), name));
        const QString row = QStringLiteral("friendRow_") + id(member);
        EXPECT_TRUE(shows(c, row));
        EXPECT_EQ(c.ask(QStringLiteral("click ") + row), QStringLiteral("clicked"));
        EXPECT_EQ(c.ask(QStringLiteral("click createGroupButton")), QStringLiteral("clicked"));
        EXPECT_TRUE(gone(c, QStringLiteral("createGroupPage")));
        EXPECT_TRUE(shows(c, QStringLiteral("chatPage")));
        // The creator's store has the group under its name.
        QString conversation;
        test::waitUntil([&] {
            const auto rows =
                test::storedRows(path(home1), "SELECT id FROM conversations WHERE group_name = ?", {name});
            conversation = rows.isEmpty() ? QString() : rows.first().value(0);
            return !conversation.isEmpty();
        });
        EXPECT_NE(groups->group(conversation), nullptr) << conversation.toStdString();
        return conversation;
    }

    QTemporaryDir home1;
    QTemporaryDir home2;
    test::DemoServer server;
    std::unique_ptr<server::GroupHub> groups;
    QString d12;
    std::unique_ptr<Client> one;
    std::unique_ptr<Client> two;
};

TEST_F(AppNavigationTest, ASearchHitOpensTheChatAtTheHitAndBackAndEscapeLeaveIt) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& c = *one;
    // The conversation's history is stored once it has been opened.
    test::openChat(c, d12);
    ASSERT_TRUE(test::newestIs(c, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));
    const QString title = listValue(c, d12, "title");
    QString hitSeq;
    for (const QVariant& m : server.realtime.storedMessages(d12)) {
        if (m.toMap().value("content").toString() == u"周末一起吃饭吗？") hitSeq = m.toMap().value("seqId").toString();
    }
    ASSERT_FALSE(hitSeq.isEmpty());

    const auto openHit = [&] {
        ASSERT_TRUE(test::waitUntil([&] { return c.ask("find globalSearchResults") == u"found"; }));
        // The message hits come after the search's debounce and its store
        // read, possibly after the conversation hits.
        int row = -1;
        EXPECT_TRUE(test::waitUntil([&] {
            const int count = c.value("prop globalSearchResults count").toInt();
            for (int i = 0; i < count && row < 0; ++i) {
                if (c.value(QStringLiteral("row globalSearchResults %1 kind").arg(i)) == u"message") row = i;
            }
            return row >= 0;
        }));
        ASSERT_GE(row, 0);
        ASSERT_TRUE(settled(c));
        ASSERT_EQ(c.ask(QStringLiteral("clickrow globalSearchResults %1").arg(row)), "clicked");
        // The real chat page, as a route over the search, at the hit.
        ASSERT_TRUE(test::waitUntil([&] { return c.ask("find globalSearchPage") == u"missing"; }));
        ASSERT_TRUE(shows(c, "chatPage"));
        EXPECT_EQ(c.value("prop chatPage jumpTargetSeqId"), hitSeq);
        EXPECT_EQ(c.value("prop chatPage inDetailPane"), "false");
        EXPECT_TRUE(titleIs(c, title));
        ASSERT_TRUE(shows(c, "messageList"));
        EXPECT_EQ(c.value("prop appNavigator depth"), "3");
        ASSERT_TRUE(settled(c));
    };

    ASSERT_TRUE(shows(c, "globalSearchButton"));
    ASSERT_EQ(c.ask("click globalSearchButton"), "clicked");
    ASSERT_TRUE(shows(c, "globalSearchField"));
    ASSERT_TRUE(settled(c));
    ASSERT_TRUE(qv::test::enterText(c, QStringLiteral("globalSearchField"), QStringLiteral("周末")));
    openHit();

    // The chat's back control returns to the hits as they were.
    ASSERT_TRUE(shows(c, "chatBackButton"));
    ASSERT_EQ(c.ask("click chatBackButton"), "clicked");
    ASSERT_TRUE(shows(c, "globalSearchResults"));
    EXPECT_EQ(c.value("prop globalSearchField text"), "周末");
    EXPECT_EQ(c.value("prop appNavigator depth"), "2");

    // Escape does the same from the chat's input, then from the search.
    openHit();
    ASSERT_EQ(c.ask("click composerInput"), "clicked");
    ASSERT_EQ(c.ask("key composerInput Escape"), "pressed");
    ASSERT_TRUE(shows(c, "globalSearchResults"));
    ASSERT_TRUE(settled(c));
    ASSERT_EQ(c.ask("key globalSearchPage Escape"), "pressed");
    ASSERT_TRUE(gone(c, "globalSearchPage"));
    ASSERT_TRUE(shows(c, "globalSearchButton"));
    EXPECT_EQ(c.value("prop appNavigator depth"), "1");
    // The home stays: another Escape leaves nothing.
    ASSERT_TRUE(settled(c));
    ASSERT_EQ(c.ask("keyboard Escape"), "pressed");
    EXPECT_EQ(c.value("prop appNavigator depth"), "1");
    EXPECT_EQ(c.ask("find homeShell"), "found");
}

TEST_F(AppNavigationTest, ANewGroupsChatCanBeLeftAndTheMemberSeesItsNameAtOnce) {
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;

    // Wide: the new group's chat takes the detail pane, beside the list.
    const QString wide = createGroup(a, QStringLiteral("周末爬山"), server.demo2);
    ASSERT_FALSE(wide.isEmpty());
    EXPECT_TRUE(titleIs(a, QStringLiteral("周末爬山(2)")));
    EXPECT_EQ(a.value("prop chatPage inDetailPane"), "true");
    EXPECT_EQ(a.value("prop appNavigator depth"), "1");
    EXPECT_EQ(a.ask("find conversationList"), "found");
    // Escape empties the pane.
    ASSERT_TRUE(settled(a));
    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("key composerInput Escape"), "pressed");
    ASSERT_TRUE(gone(a, "chatPage"));

    // The other member's list has it with its name, and so has their store.
    EXPECT_TRUE(test::waitUntil([&] { return listValue(b, wide, "title") == u"周末爬山"; }, 15000))
        << listValue(b, wide, "title").toStdString();
    EXPECT_EQ(test::storedValue(path(home2), wide, "group_name"), QStringLiteral("周末爬山"));

    // Narrow: the chat is a route over the home, left by its back control.
    ASSERT_EQ(a.ask("resize 500 800"), "resized");
    ASSERT_TRUE(shows(a, "mobileHomeLayout"));
    const QString narrow = createGroup(a, QStringLiteral("读书会"), server.demo2);
    ASSERT_FALSE(narrow.isEmpty());
    EXPECT_TRUE(titleIs(a, QStringLiteral("读书会(2)")));
    EXPECT_EQ(a.value("prop chatPage inDetailPane"), "false");
    EXPECT_EQ(a.value("prop appNavigator depth"), "2");
    ASSERT_TRUE(settled(a));
    ASSERT_TRUE(shows(a, "chatBackButton"));
    ASSERT_EQ(a.ask("click chatBackButton"), "clicked");
    ASSERT_TRUE(gone(a, "chatPage"));
    ASSERT_TRUE(shows(a, "conversationList"));
    EXPECT_EQ(a.value("prop appNavigator depth"), "1");
    EXPECT_TRUE(test::waitUntil([&] { return listValue(b, narrow, "title") == u"读书会"; }, 15000));
}

TEST_F(AppNavigationTest, GroupPagesHandTheirChangesToTheOpenChatAndTheMemberSeesTheRename) {
    const QString gid = groups->createGroup(QStringLiteral("登山队"), {server.demo1, server.demo2});
    one = logIn(home1, QStringLiteral("demo1"), 4);
    two = logIn(home2, QStringLiteral("demo2"), 4);
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;

    // A plain member's info page shows the members.
    openConversation(b, gid);
    ASSERT_TRUE(titleIs(b, QStringLiteral("登山队(2)")));
    ASSERT_EQ(b.ask("click chatDetailsButton"), "clicked");
    ASSERT_TRUE(shows(b, "groupInfoRoutePage"));
    EXPECT_TRUE(shows(b, QStringLiteral("memberTile_") + id(server.demo1)));
    EXPECT_TRUE(shows(b, QStringLiteral("memberTile_") + id(server.demo2)));
    ASSERT_EQ(b.ask("click pageBackButton"), "clicked");
    ASSERT_TRUE(shows(b, "chatTitle"));

    // The owner renames the group on the info page over the open chat.
    openConversation(a, gid);
    ASSERT_TRUE(titleIs(a, QStringLiteral("登山队(2)")));
    // The owner's info page over the chat, with one of its rows tapped.
    const auto tapOnInfoPage = [&](const char* row, int scrollBy) {
        ASSERT_EQ(a.ask("click chatDetailsButton"), "clicked");
        ASSERT_TRUE(shows(a, "groupInfoRoutePage"));
        // The owner's controls show once the members' answer has come.
        ASSERT_TRUE(a.waitForAnswer("prop renamePencil visible", "value true"));
        // The navigator takes no input while the page slides in.
        ASSERT_TRUE(a.waitForAnswer("prop appNavigator busy", "value false"));
        // The rows below the window's edge are scrolled to first.
        ASSERT_TRUE(a.ask(QStringLiteral("scroll groupInfoScroll %1").arg(scrollBy)).startsWith("scrolled"));
        ASSERT_TRUE(a.waitForAnswer(QStringLiteral("click ") + row, "clicked")) << row;
    };
    const auto editOnInfoPage = [&](const char* row, int scrollBy, const QString& text) {
        tapOnInfoPage(row, scrollBy);
        ASSERT_TRUE(shows(a, "groupTextEditField"));
        ASSERT_TRUE(qv::test::enterText(a, QStringLiteral("groupTextEditField"), text));
        ASSERT_EQ(a.ask("click groupTextEditOk"), "clicked");
        ASSERT_TRUE(gone(a, "groupTextEditDialog"));
    };
    editOnInfoPage("groupNameRow", 0, QStringLiteral("登山小队"));
    EXPECT_TRUE(test::waitUntil([&] { return groups->group(gid)->name == u"登山小队"; }));
    EXPECT_TRUE(a.waitForAnswer("prop groupName text", "value 登山小队"));
    ASSERT_EQ(a.ask("click pageBackButton"), "clicked");
    EXPECT_TRUE(titleIs(a, QStringLiteral("登山小队(2)")));
    EXPECT_TRUE(test::waitUntil([&] { return test::storedValue(path(home1), gid, "group_name") == u"登山小队"; }));

    // The other member: the open chat, the list and the store follow.
    EXPECT_TRUE(titleIs(b, QStringLiteral("登山小队(2)")));
    EXPECT_TRUE(test::waitUntil([&] { return listValue(b, gid, "title") == u"登山小队"; }))
        << listValue(b, gid, "title").toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return test::storedValue(path(home2), gid, "group_name") == u"登山小队"; }));

    // The owner lets everyone see the member list; the member's chat, open
    // all along, hands its info page the group as it is now.
    tapOnInfoPage("addFriendModeRow", 1000);
    ASSERT_TRUE(shows(a, "modeOption_0"));
    ASSERT_EQ(a.ask("click modeOption_0"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return groups->group(gid)->addFriendMode == 0; }));
    // The member's client has the change too before its info page opens: on
    // the server alone, the page opens on the old choice and the member list
    // stays closed with "该群不允许添加好友".
    ASSERT_TRUE(test::waitUntil([&] { return test::storedValue(path(home2), gid, "add_friend_mode") == u"0"; }))
        << test::storedValue(path(home2), gid, "add_friend_mode").toStdString();
    // The choice lay over the transfer row, which it left alone.
    EXPECT_EQ(a.ask("find transferCandidates"), "missing");
    // Escape steps back in the pane as the back control does.
    ASSERT_EQ(a.ask("keyboard Escape"), "pressed");
    ASSERT_TRUE(shows(a, "chatTitle"));
    ASSERT_EQ(b.ask("click chatDetailsButton"), "clicked");
    ASSERT_TRUE(shows(b, "groupInfoRoutePage"));
    ASSERT_TRUE(shows(b, QStringLiteral("memberTile_") + id(server.demo1)));
    ASSERT_EQ(b.ask("click viewAllMembers"), "clicked");
    EXPECT_TRUE(shows(b, "groupMembersPage"));

    // A remark is this user's own: nothing comes back from the server, the
    // info page alone hands it to the chat, whose title it becomes.
    editOnInfoPage("remarkRow", 400, QStringLiteral("周末队"));
    ASSERT_EQ(a.ask("click pageBackButton"), "clicked");
    EXPECT_TRUE(titleIs(a, QStringLiteral("周末队(2)")));
}

}  // namespace
}  // namespace qv
