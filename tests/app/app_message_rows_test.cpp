#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "group_hub.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::message;

// The message rows of the built client, signed in as demo1: what the rows
// show of the group's members and of the user, and what their gestures
// open.
class AppMessageRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        d12 = server::privateConversationId(server.demo1, server.demo2);
        ASSERT_TRUE(dir.isValid());
        home = QDir(dir.path()).canonicalPath();
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
        QDir().mkpath(artefacts);
    }
    void TearDown() override {
        if (client && client->process.state() == QProcess::Running) {
            EXPECT_TRUE(client->quit());
        }
    }
    // What the list's entry (index 0 is the newest) shows of one role.
    QString shown(int index, const char* role) { return message(*client, index, role); }
    // The same of a role whose value is a map.
    QVariantMap shownMap(int index, const char* role) {
        // The probe's answer is one line: its backslashes and line breaks
        // come escaped.
        const QString line = message(*client, index, role);
        QString json;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == u'\\' && i + 1 < line.size()) {
                const QChar next = line[++i];
                json += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
            } else {
                json += line[i];
            }
        }
        const QVariantMap row = QJsonDocument::fromJson(json.toUtf8()).toVariant().toMap();
        EXPECT_FALSE(row.isEmpty()) << line.toStdString();
        return row;
    }
    bool newestIsId(const QString& messageId) {
        return test::waitUntil([&] { return message(*client, 0, "messageId") == messageId; }, 15000);
    }

    QTemporaryDir dir;
    QString home;
    test::DemoServer server;
    QString d12;
    QString artefacts;
    std::unique_ptr<Client> client;
};

TEST_F(AppMessageRowsTest, GroupRowsShowWhoWroteAndTheirGesturesReachThePage) {
    // A group that demo2 owns, whose history names no sender: the rows
    // learn the names from the member list.
    server::GroupHub groups(server.http.accounts(), server.realtime);
    const QString group = groups.createGroup(QStringLiteral("读书会"), {server.demo2, server.demo1, server.demo3});
    server.realtime.appendMessage(group, server.demo3, QStringLiteral("这周读哪本？"));
    server.realtime.appendMessage(group, server.demo1, QStringLiteral("我都可以"));
    server.realtime.appendMessage(group, server.demo2, QStringLiteral("就读第三章"));
    client = test::logIn(home, QStringLiteral("demo1"), 4);
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    test::openChat(c, group);
    ASSERT_TRUE(test::newestIs(c, QStringLiteral("就读第三章"), QStringLiteral("false")));

    // Others' rows carry the sender's name above the bubble and an avatar
    // drawn from that name; the user's own row has the user's avatar.
    EXPECT_TRUE(test::waitUntil([&] { return shown(0, "showSenderLine") == u"true"; }, 15000));
    EXPECT_EQ(shown(0, "senderName"), QStringLiteral("演示用户二"));
    EXPECT_EQ(shown(0, "avatarName"), QStringLiteral("演示用户二"));
    EXPECT_EQ(shown(2, "avatarName"), QStringLiteral("演示用户三"));
    ASSERT_EQ(message(c, 1, "isMe"), QStringLiteral("true"));
    EXPECT_EQ(shown(1, "showSenderLine"), QStringLiteral("false"));
    EXPECT_EQ(shown(1, "avatarName"), QStringLiteral("演示用户一"));
    EXPECT_EQ(c.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_message_rows_group_1200x800.png")),
              QStringLiteral("grabbed"));

    // Holding (here: right-clicking) a member's avatar asks the page for a
    // mention, which takes the input's focus back for it.
    EXPECT_EQ(c.ask(QStringLiteral("clickrow messageList 0")), QStringLiteral("clicked"));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop composerInput activeFocus"), QStringLiteral("value false")));
    EXPECT_EQ(c.ask(QStringLiteral("clickrow messageList 0 right peerAvatar")), QStringLiteral("clicked"));
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop composerInput activeFocus"), QStringLiteral("value true")));

    // Tapping it asks for the profile under the group's add-friend rule:
    // only the owner may here, and demo1 is a plain member.
    EXPECT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left peerAvatar")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(c, QStringLiteral("该群不允许添加好友")));

    // A right click on the row opens its menu; "多选" in it starts the
    // selection with this message.
    EXPECT_EQ(c.ask(QStringLiteral("clickrow messageList 0 right")), QStringLiteral("clicked"));
    ASSERT_TRUE(c.waitFor(QStringLiteral("bubbleMenuItem0")));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop messageContextMenu settled"), QStringLiteral("value true")));
    int multiselect = -1;
    for (int i = 0; i < 6 && multiselect < 0; ++i) {
        if (c.value(QStringLiteral("prop bubbleMenuItem%1 label").arg(i)) == u"多选") multiselect = i;
    }
    ASSERT_GE(multiselect, 0);
    EXPECT_EQ(c.ask(QStringLiteral("click bubbleMenuItem%1").arg(multiselect)), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] { return shown(0, "isSelected") == u"true"; }));
    EXPECT_EQ(shown(1, "showCheckbox"), QStringLiteral("true"));
}

// A system notice stands for no member's message: in multi-select a click
// on it selects nothing, while one on a message does.
TEST_F(AppMessageRowsTest, InMultiSelectASystemNoticeIsNeverSelected) {
    client = test::logIn(home, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    test::openChat(c, d12);
    ASSERT_TRUE(test::newestIs(c, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));
    const QVariantMap notice =
        server.say(d12, server.demo2, QStringLiteral("演示用户二 拍了拍你"), {{"contentType", 6}});
    ASSERT_TRUE(newestIsId(notice.value("id").toString()));
    ASSERT_EQ(shown(0, "isNotice"), QStringLiteral("true"));

    // "多选" from the message's menu starts the selection with it.
    EXPECT_EQ(c.ask(QStringLiteral("clickrow messageList 1 right")), QStringLiteral("clicked"));
    ASSERT_TRUE(c.waitFor(QStringLiteral("bubbleMenuItem0")));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop messageContextMenu settled"), QStringLiteral("value true")));
    int multiselect = -1;
    for (int i = 0; i < 12 && multiselect < 0; ++i) {
        if (c.value(QStringLiteral("prop bubbleMenuItem%1 label").arg(i)) == u"多选") multiselect = i;
    }
    ASSERT_GE(multiselect, 0);
    EXPECT_EQ(c.ask(QStringLiteral("click bubbleMenuItem%1").arg(multiselect)), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(1, "isSelected") == u"true"; }));

    EXPECT_EQ(c.value(QStringLiteral("prop chatTitle text")), QStringLiteral("已选 1 条"));

    // A click on the notice, then one on the message: the message leaves
    // the selection, the notice never joined it, so nothing is selected.
    EXPECT_EQ(c.ask(QStringLiteral("clickrow messageList 0")), QStringLiteral("clicked"));
    EXPECT_EQ(c.ask(QStringLiteral("clickrow messageList 1")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] { return shown(1, "isSelected") == u"false"; }));
    EXPECT_EQ(c.value(QStringLiteral("prop chatTitle text")), QStringLiteral("请选择消息"));
}

TEST_F(AppMessageRowsTest, LinksOpenAsWrittenAndOthersLocalPicturesStayUnloaded) {
    client = test::logIn(home, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    test::openChat(c, d12);
    ASSERT_TRUE(test::newestIs(c, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));

    const QString address = QStringLiteral("https://example.com/q?a=1&b=%22x%22");
    const QVariantMap link = server.say(d12, server.demo2, address);
    ASSERT_TRUE(newestIsId(link.value("id").toString()));
    EXPECT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left linkifiedText")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] { return test::openedUrls(home) == QStringList{address}; }))
        << test::openedUrls(home).join(u' ').toStdString();

    // A picture the peer names by a path of this machine is not read.
    const QString secret = home + QStringLiteral("/secret.png");
    {
        // One red pixel.
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC"));
    }
    const QString content = QStringLiteral("{\"url\":\"file://%1\",\"width\":1,\"height\":1}").arg(secret);
    const QVariantMap picture = server.say(d12, server.demo2, content, {{"contentType", 1}});
    ASSERT_TRUE(newestIsId(picture.value("id").toString()));
    EXPECT_EQ(shown(0, "bubbleKind"), QStringLiteral("image"));
    EXPECT_EQ(shown(0, "mediaUrl"), QString());
    EXPECT_EQ(shown(0, "mediaIsLocal"), QStringLiteral("false"));
    EXPECT_FALSE(shownMap(0, "media").contains("url"));
    EXPECT_EQ(c.ask(QStringLiteral("find localMediaPicture")), QStringLiteral("missing"));
}

// A quote of a message far up a group's history, which the store knows from
// an earlier session: the tap opens the chat again at the quoted message, in
// the pane on a wide window and in the chat route's place on a narrow one.
// From there the list goes on to older messages and back to the newest end,
// and the group's details still open.
TEST_F(AppMessageRowsTest, AQuoteOfAMessageNotListedOpensTheChatAtIt) {
    server::GroupHub groups(server.http.accounts(), server.realtime);
    const QString wideGroup = groups.createGroup(QStringLiteral("长谈群"), {server.demo2, server.demo1});
    const QString narrowGroup = groups.createGroup(QStringLiteral("夜谈群"), {server.demo2, server.demo1});
    // More than the page a chat opens with.
    server.realtime.seedMessages(wideGroup, server.demo2, 150);
    server.realtime.seedMessages(narrowGroup, server.demo2, 150);
    client = test::logIn(home, QStringLiteral("demo1"), 5);
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    // Among the rows the list has made (those in and near its view).
    const auto listedAny = [&](const QStringList& contents) {
        const int count = c.value(QStringLiteral("prop messageList count")).toInt();
        for (int i = 0; i < count; ++i) {
            if (contents.contains(message(c, i, "content"))) return true;
        }
        return false;
    };
    const auto listed = [&](const QString& content) { return listedAny({content}); };

    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        const QString group = narrow ? narrowGroup : wideGroup;
        if (narrow) {
            ASSERT_EQ(c.ask(QStringLiteral("resize 500 800")), QStringLiteral("resized"));
            ASSERT_EQ(c.ask(QStringLiteral("wait mobileHomeLayout")), QStringLiteral("found"));
        }
        const QVariantList history = server.realtime.storedMessages(group);
        const QVariantMap quoted = history.at(40).toMap();
        const QString quotedText = quoted.value("content").toString();
        test::openChat(c, group);
        ASSERT_TRUE(test::newestIs(c, history.last().toMap().value("content").toString(), QStringLiteral("false")));
        ASSERT_FALSE(listed(quotedText));
        ASSERT_TRUE(test::writeStored(
            home,
            "INSERT INTO messages (id, conversation_id, sender_id, content, content_type, seq_id, created_at) "
            "VALUES (?, ?, ?, ?, 0, ?, ?)",
            {quoted.value("id").toString(), group, quoted.value("senderId").toString(), quotedText,
             quoted.value("seqId").toString(), quoted.value("createdAt").toString()}));

        const QVariantMap reply = server.say(group, server.demo2, QStringLiteral("你说的这个"),
                                             {{"replyToMessageId", quoted.value("id")},
                                              {"replyTo", QVariantMap{{"messageId", quoted.value("id")},
                                                                      {"senderId", quoted.value("senderId")},
                                                                      {"content", quotedText},
                                                                      {"contentType", 0}}}});
        ASSERT_TRUE(newestIsId(reply.value("id").toString()));
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
        ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left replyQuote")), QStringLiteral("clicked"));
        EXPECT_TRUE(test::waitUntil([&] { return listed(quotedText); }, 15000));
        EXPECT_EQ(c.value(QStringLiteral("prop chatPage jumpTargetSeqId")), quoted.value("seqId").toString());
        if (narrow) {
            EXPECT_EQ(c.value(QStringLiteral("prop appNavigator depth")), QStringLiteral("2"));
        } else {
            EXPECT_EQ(c.value(QStringLiteral("prop detailPaneStack depth")), QStringLiteral("1"));
        }

        // Older: the pages up reach the message 30 before the quoted one. The
        // page after that one may come in before the rows are read, and the
        // top of the list then shows only messages older still: any of them
        // says the list got that far.
        QStringList older;
        for (int i = 0; i <= 10; ++i) older.append(history.at(i).toMap().value("content").toString());
        EXPECT_TRUE(test::waitUntil(
            [&] {
                c.ask(QStringLiteral("scroll messageList -3000"));
                return listedAny(older);
            },
            15000));
        // The newest end: the button, once it has popped in, brings the
        // reply back.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop scrollToLatestButton scale"), QStringLiteral("value 1")));
        ASSERT_EQ(c.ask(QStringLiteral("click scrollToLatestButton")), QStringLiteral("clicked"));
        EXPECT_TRUE(test::waitUntil([&] { return message(c, 0, "messageId") == reply.value("id").toString(); }, 15000))
            << message(c, 0, "messageId").toStdString();
        // The group's info page opens over it.
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
        ASSERT_EQ(c.ask(QStringLiteral("click chatDetailsButton")), QStringLiteral("clicked"));
        EXPECT_EQ(c.ask(QStringLiteral("wait groupInfoRoutePage")), QStringLiteral("found"));
    }
    // The narrow chat took the first chat's place: back leads to the list.
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_EQ(c.ask(QStringLiteral("click pageBackButton")), QStringLiteral("clicked"));
    ASSERT_EQ(c.ask(QStringLiteral("wait chatBackButton")), QStringLiteral("found"));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_EQ(c.ask(QStringLiteral("click chatBackButton")), QStringLiteral("clicked"));
    EXPECT_EQ(c.ask(QStringLiteral("wait conversationList")), QStringLiteral("found"));
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator depth"), QStringLiteral("value 1")));
}

}  // namespace
}  // namespace qv
