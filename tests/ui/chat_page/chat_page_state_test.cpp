#include <gtest/gtest.h>

#include <QSignalSpy>

#include "chat_controller_fixture.h"
#include "im/api/connection_friends.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/composer/chat_input_state.h"
#include "ui/messages/message_row.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"

namespace qv::test {
namespace {

using ui::ChatPageState;

// Chat pages over a signed-in client on the local server with its own
// store file.
class ChatPageStateTest : public ChatControllerFixture {
protected:
    void SetUp() override {
        ChatControllerFixture::SetUp();
        services.transport = transport;
        services.messages = messages;
        services.conversations = conversations();
    }
    void TearDown() override {
        pageStates.clear();
        // Opening roads of pages closed early end on their next store
        // answer: one more trip through the store's queue lets them.
        runTask(db->conversations().getDraft(conv));
        ChatControllerFixture::TearDown();
    }

    ChatPageState& page(const QVariantMap& conversation) {
        // The pages reach the client's friend events and the fixture's
        // group channel and store, as the application's pages do.
        if (!services.friendEvents) {
            services.friendEvents = std::make_shared<ConnectionFriendEvents>(client);
            services.groups = groups;
            services.groupStore = groupStore;
        }
        pageStates.push_back(std::make_unique<ChatPageState>(&services));
        ChatPageState& p = *pageStates.back();
        p.setConversation(conversation);
        return p;
    }
    // Opened, with the opening road run to its end.
    ChatPageState& openedPage(const QVariantMap& conversation) {
        ChatPageState& p = page(conversation);
        QSignalSpy opened(&p, &ChatPageState::opened);
        p.open();
        EXPECT_TRUE(p.controller());
        EXPECT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        return p;
    }
    std::optional<QString> storedDraft(const QString& id) { return runTask(db->conversations().getDraft(id)); }

    ui::PageServices services;
    std::vector<std::unique_ptr<ChatPageState>> pageStates;
};

TEST_F(ChatPageStateTest, TheDraftIsSavedOnLeavingOrSwitchingAndRestoredOnOpening) {
    seedBoth({1, 2}, 2);
    ChatPageState& first = openedPage(direct());
    first.close(QStringLiteral("  word \n"));
    ASSERT_TRUE(waitUntil([&] { return storedDraft(conv) == QStringLiteral("word"); }));

    // Reopened: the stored text comes back once, for the input.
    ChatPageState& again = page(direct());
    QSignalSpy restored(&again, &ChatPageState::draftRestored);
    again.open();
    ASSERT_TRUE(waitUntil([&] { return restored.count() == 1; }));
    EXPECT_EQ(restored.first().first().toString(), QStringLiteral("word"));

    // Switching the page to another conversation keeps what was typed as
    // this one's draft, and empties the input for the next one.
    const WsAccount other = makeAccount("other");
    const QString conv2 = QStringLiteral("p_%1_%2").arg(account.userId).arg(other.userId);
    seed(conv2, 0, 0, 0, {}, QString::number(other.userId));
    QSignalSpy cleared(&again, &ChatPageState::clearInputRequested);
    ChatMessageController* before = again.controller();
    again.setProperty("inputText", QStringLiteral(" second thought "));
    again.setConversation(
        {{"id", conv2}, {"type", 0}, {"peerUserId", QString::number(other.userId)}, {"isFriend", true}});
    EXPECT_NE(again.controller(), before);
    EXPECT_EQ(again.controller()->conversationIdText(), conv2);
    EXPECT_EQ(cleared.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return storedDraft(conv) == QStringLiteral("second thought"); }));

    // The same conversation again keeps controller and input.
    ChatMessageController* current = again.controller();
    again.setConversation({{"id", conv2}, {"type", 0}, {"name", "renamed"}});
    EXPECT_EQ(again.controller(), current);
    EXPECT_EQ(cleared.count(), 1);

    // Back to the first one, where only blanks are left: its draft is cleared.
    again.setProperty("inputText", QStringLiteral("x"));
    again.setConversation(direct());
    ASSERT_TRUE(waitUntil([&] { return storedDraft(conv2) == QStringLiteral("x"); }));
    again.close(QStringLiteral("   "));
    ASSERT_TRUE(waitUntil([&] { return storedDraft(conv).value_or(QString()).isEmpty(); }));
}

TEST_F(ChatPageStateTest, SelectionStopsAtOneHundredWithAToast) {
    ui::AppToast::instance().setOverlayAvailable(true);
    ChatPageState& p = page(direct());
    EXPECT_EQ(p.selectionTitle(), QStringLiteral("请选择消息"));
    p.enterSelectionMode(QStringLiteral("m0"));
    EXPECT_TRUE(p.selectionMode());
    EXPECT_EQ(p.selectionTitle(), QStringLiteral("已选 1 条"));
    for (int i = 1; i < 100; ++i) p.toggleSelection(QStringLiteral("m%1").arg(i));
    ASSERT_EQ(p.selectedCount(), 100);
    const int revision = p.selectionRevision();
    ui::AppToast::instance().dismiss();
    p.toggleSelection(QStringLiteral("m100"));
    EXPECT_EQ(p.selectedCount(), 100);
    EXPECT_FALSE(p.isSelected(QStringLiteral("m100")));
    EXPECT_EQ(p.selectionRevision(), revision);
    EXPECT_EQ(ui::AppToast::instance().message(), QStringLiteral("最多选择 100 条消息"));
    // Room again after one is taken out.
    p.toggleSelection(QStringLiteral("m5"));
    p.toggleSelection(QStringLiteral("m100"));
    EXPECT_TRUE(p.isSelected(QStringLiteral("m100")));
    EXPECT_EQ(p.selectedCount(), 100);
    // Entering again starts with exactly that message.
    p.enterSelectionMode(QStringLiteral("m7"));
    EXPECT_EQ(p.selectedIds(), QStringList{"m7"});
    p.exitSelectionMode();
    EXPECT_FALSE(p.selectionMode());
    EXPECT_EQ(p.selectedCount(), 0);
    ui::AppToast::instance().dismiss();
    ui::AppToast::instance().setOverlayAvailable(false);
}

TEST_F(ChatPageStateTest, AClearedHistoryEmptiesOnlyItsOwnPageAndTellsTheList) {
    seedBoth({1, 2, 3}, 3);
    ChatPageState& p = openedPage(direct());
    ASSERT_EQ(p.controller()->messages().size(), 3);
    QSignalSpy listChanged(client, &WsClient::conversationsChanged);

    p.onHistoryCleared(QStringLiteral("p_other"));
    EXPECT_EQ(p.controller()->messages().size(), 3);
    EXPECT_EQ(listChanged.count(), 0);

    p.onHistoryCleared(conv);
    EXPECT_TRUE(p.controller()->messages().isEmpty());
    EXPECT_EQ(p.messageModel()->rowCount(), 0);
    EXPECT_EQ(p.conversation().value("lastMessageContent").toString(), QString());
    EXPECT_EQ(p.conversation().value("unreadCount").toInt(), 0);
    EXPECT_EQ(listChanged.count(), 1);
}

TEST_F(ChatPageStateTest, ScrollButtonThresholdAndScrollsToListedOrLateMessages) {
    seedBoth({1, 2, 3, 4}, 4);
    ChatPageState& p = openedPage(direct());
    p.onScroll(300, 1000);
    EXPECT_FALSE(p.showScrollToBottom());
    p.onScroll(301, 1000);
    EXPECT_TRUE(p.showScrollToBottom());
    p.onScroll(0, 1000);
    EXPECT_FALSE(p.showScrollToBottom());

    QSignalSpy scrolls(&p, &ChatPageState::scrollToIndexRequested);
    // Listed: at once, to its row (newest first, so seq 3 is row 1).
    p.scrollToSeq(3);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.takeFirst().first().toInt(), 1);
    EXPECT_FALSE(p.scrollPending());
    p.scrollToMessage(p.controller()->messages().last().toMap().value("id").toString());
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.takeFirst().first().toInt(), 3);

    // Never listed: six tries in all, one per frame, then it gives up.
    p.scrollToSeq(99);
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(p.scrollPending()) << frame;
        p.frameDrawn();
    }
    EXPECT_FALSE(p.scrollPending());
    EXPECT_EQ(scrolls.count(), 0);

    // Listed between two frames: the next try finds it.
    p.scrollToSeq(5);
    p.frameDrawn();
    const QVariantMap m = realtime->appendMessage(conv, peer.userId, QStringLiteral("late"));
    realtime->pushEvent(account.userId, {{"type", "new_message"}, {"data", m}});
    ASSERT_TRUE(waitUntil([&] { return p.controller()->messages().size() == 5; }));
    p.frameDrawn();
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.first().first().toInt(), 0);
}

TEST_F(ChatPageStateTest, TheUnreadBannerOnlyWhenTheLocalHistoryWasReplaced) {
    seedBoth({1, 2, 3, 4, 5}, 5);
    runTask(db->conversations().updateConversation(conv, {{"unread_count", 3}, {"read_seq_id", 2}}));

    // From the list on its local history: the divider marks the first
    // unread message, no banner.
    ChatPageState& listed = openedPage(direct());
    EXPECT_FALSE(listed.showUnreadBanner());
    EXPECT_EQ(listed.controller()->firstUnreadAfterSeqIdValue().toLongLong(), 2);
    listed.close(QString());

    // From a notification the recent history replaces it: the banner.
    ChatPageState& notified = page(direct());
    notified.setProperty("openedFromNotification", true);
    QSignalSpy opened(&notified, &ChatPageState::opened);
    notified.open();
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_TRUE(notified.controller()->recentHistorySession());
    EXPECT_TRUE(notified.showUnreadBanner());
    notified.unreadBannerTapped();
    EXPECT_FALSE(notified.showUnreadBanner());
}

TEST_F(ChatPageStateTest, AMentionChosenInTheInputTravelsWithTheNextText) {
    const QString group = QStringLiteral("grp_mentions");
    realtime->createGroup(group, QStringLiteral("G"), {account.userId, peer.userId});
    seed(group, 1, 0, 0, {});
    ChatPageState& p = openedPage({{"id", group}, {"type", 1}});
    ui::ChatInputState input;
    p.attachInput(&input);
    const QString who = QString::number(peer.userId);
    const QVariantMap edit = input.completeMention(who, QStringLiteral("peer"), QStringLiteral("hi @pe"), 3, 6);
    ASSERT_EQ(edit.value("text").toString(), QStringLiteral("hi @peer "));
    realtime->clearFrames();
    ASSERT_TRUE(input.sendInputText(edit.value("text").toString() + QStringLiteral("look"), false));
    ASSERT_TRUE(waitUntil([&] { return !realtime->framesOfType("chat_message").isEmpty(); }));
    const QVariantMap sent = realtime->framesOfType("chat_message").first().event;
    EXPECT_EQ(sent.value("mentions").toList(), QVariantList{who});
    EXPECT_EQ(sent.value("content").toString(), QStringLiteral("hi @peer look"));
}

TEST_F(ChatPageStateTest, HeaderTitlesByKindOfConversation) {
    struct Case {
        QVariantMap conversation;
        QString title;
    };
    const QList<Case> cases{
        {{{"type", 1}, {"groupRemark", "Ours"}, {"groupName", "A"}, {"memberCount", 3}}, "Ours(3)"},
        {{{"type", 1}, {"groupRemark", ""}, {"group_name", "A"}, {"member_count", 5}}, "A(5)"},
        {{{"type", 1}, {"name", "N"}}, "N(0)"},
        {{{"type", 1}}, "群聊(0)"},
        {{{"type", 0}, {"peer_remark", ""}, {"name", "Bob"}}, ""},
        {{{"type", 0}, {"peerRemark", "Bobby"}, {"name", "Bob"}}, "Bobby"},
        {{{"type", 2}, {"name", "News"}}, "News"},
        {{{"type", 0}}, "Chat"},
    };
    for (const Case& c : cases) {
        ChatPageState& p = page(c.conversation);
        EXPECT_EQ(p.title(), c.title) << c.title.toStdString();
    }
}

TEST_F(ChatPageStateTest, AQuoteJumpsToAListedMessageOrOpensTheChatAtAStoredOne) {
    seedBoth(
        [] {
            QList<qint64> all;
            for (qint64 s = 1; s <= 40; ++s) all.append(s);
            return all;
        }(),
        40);
    ChatPageState& p = openedPage(direct());
    const QString oldest = realtime->storedMessages(conv).first().toMap().value("id").toString();
    const QString newest = realtime->storedMessages(conv).last().toMap().value("id").toString();
    ASSERT_LT(p.controller()->messages().size(), 40);
    QSignalSpy reopen(&p, &ChatPageState::reopenAtSeqRequested);

    // Listed: highlighted where it is, no new page.
    p.jumpToMessage(newest);
    EXPECT_EQ(p.controller()->highlightedMessageId(), newest);
    // Not listed but stored: the chat opens again at its seq.
    p.jumpToMessage(oldest);
    ASSERT_TRUE(waitUntil([&] { return reopen.count() == 1; }));
    EXPECT_EQ(reopen.first().first().toDouble(), 1.0);
    // Unknown: nothing at all.
    p.jumpToMessage(QStringLiteral("no-such-message"));
    runTask(db->conversations().getDraft(conv));  // the lookup's store trip has ended
    EXPECT_EQ(reopen.count(), 1);
}

TEST_F(ChatPageStateTest, RowGesturesOfAOneToOneChat) {
    seedBoth({1}, 1);
    ChatPageState& p = openedPage(direct());
    ASSERT_TRUE(p.controller()->sendText(QStringLiteral("mine")));
    ASSERT_TRUE(waitUntil([&] { return p.controller()->messages().size() == 2; }));
    QString peerMessage;
    QString ownMessage;
    for (const ChatMessage& v : p.controller()->messages()) {
        const QVariantMap m = v.toMap();
        (m.value("isMe").toBool() ? ownMessage : peerMessage) = ui::messageRowId(m);
    }
    QSignalSpy profiles(&p, &ChatPageState::profileRequested);
    QSignalSpy mentions(&p, &ChatPageState::mentionRequested);

    // Avatars: the peer's profile, one's own; holding either mentions
    // nobody outside a group.
    p.avatarTapped(peerMessage);
    p.avatarTapped(ownMessage);
    ASSERT_EQ(profiles.count(), 2);
    EXPECT_EQ(profiles[0], (QVariantList{QString::number(peer.userId), QString()}));
    EXPECT_EQ(profiles[1], (QVariantList{QString::number(account.userId), QString()}));
    p.avatarHeld(peerMessage);
    p.avatarHeld(ownMessage);
    EXPECT_EQ(mentions.count(), 0);

    // The menu of a text offers what acts today; "多选" selects it.
    QStringList keys;
    for (const QVariant& item : p.messageMenuItems(peerMessage)) keys << item.toMap().value("key").toString();
    EXPECT_TRUE(keys.contains("copy") && keys.contains("multiselect")) << keys.join(u',').toStdString();
    p.messageMenuChosen(peerMessage, QStringLiteral("multiselect"));
    EXPECT_TRUE(p.selectionMode());
    EXPECT_EQ(p.selectedIds(), QStringList{peerMessage});
    // In selection mode neither the menu nor the avatars answer.
    EXPECT_TRUE(p.messageMenuItems(peerMessage).isEmpty());
    p.avatarTapped(peerMessage);
    EXPECT_EQ(profiles.count(), 2);
}

}  // namespace
}  // namespace qv::test
