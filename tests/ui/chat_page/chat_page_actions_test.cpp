#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QSignalSpy>

#include "chat_controller_fixture.h"
#include "im/content/content_types.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/messages/clipboard_text.h"
#include "ui/messages/message_row.h"
#include "ui/kit/app_toast.h"
#include "support/fake_page_services.h"

namespace qv::test {
namespace {

using ui::AppToast;
using ui::ChatPageState;

// The message menu's actions and the multi-select bar of a chat page over
// a signed-in client on the local server: the frames they send, what the
// server answers, and what the list and the store hold afterwards.
class ChatPageActionsTest : public ChatControllerFixture {
protected:
    void SetUp() override {
        ChatControllerFixture::SetUp();
        services.transport = transport;
        services.messages = messages;
        services.conversations = conversations();
        third = makeAccount("third");
        other = QStringLiteral("p_%1_%2").arg(account.userId).arg(third.userId);
        realtime->setConversationMembers(other, {account.userId, third.userId});
        overlayBefore = AppToast::instance().overlayAvailable();
        AppToast::instance().setOverlayAvailable(true);
    }
    void TearDown() override {
        ui::clipboardTextWriter() = clipboardBefore;
        AppToast::instance().setOverlayAvailable(overlayBefore);
        pageStates.clear();
        runTask(db->conversations().getDraft(conv));
        ChatControllerFixture::TearDown();
    }

    ChatPageState& openedPage() {
        pageStates.push_back(std::make_unique<ChatPageState>(&services));
        ChatPageState& p = *pageStates.back();
        p.setConversation(direct());
        QSignalSpy opened(&p, &ChatPageState::opened);
        p.open();
        EXPECT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        return p;
    }
    // The listed message of that seq.
    static QString idOfSeq(ChatPageState& p, qint64 seq) {
        for (const ChatMessage& v : p.controller()->messages()) {
            if (parseIntOrZero(v.toMap().value("seqId")) == seq) return v.toMap().value("id").toString();
        }
        return {};
    }
    static bool listed(ChatPageState& p, const QString& id) {
        for (const ChatMessage& v : p.controller()->messages()) {
            if (ui::messageRowId(v.toMap()) == id) return true;
        }
        return false;
    }
    // An own text, acknowledged; answers its server id.
    QString sendAcked(ChatPageState& p, const QString& text) {
        EXPECT_TRUE(p.controller()->sendText(text));
        const QString cid = newestClientId(*p.controller());
        EXPECT_TRUE(
            waitUntil([&] { return parseIntOrZero(entryOf(*p.controller(), cid).value("seqId")) != PENDING_SEQ_ID; }));
        return entryOf(*p.controller(), cid).value("id").toString();
    }
    QList<QVariantMap> commands(const QString& type) const {
        QList<QVariantMap> out;
        for (const auto& f : realtime->framesOfType(type)) out.append(f.event);
        return out;
    }
    bool inStore(const QString& conversationId, const QString& messageId) {
        return runTask(db->messages().getSeqIdOfMessage(conversationId, messageId)).has_value();
    }
    static QString toast() { return AppToast::instance().message(); }
    // The connection drops and comes back, its authentication held by the
    // server until released.
    void reconnectUnauthenticated() {
        realtime->setHoldAuth(true);
        realtime->dropAll();
        ASSERT_TRUE(waitUntil([&] { return client->reconnectPending(); }));
        clock.advance(*client->lastReconnectDelayMs());
        ASSERT_TRUE(waitUntil([&] { return realtime->heldAuthCount() >= 1 && !client->isAuthenticated(); }));
    }

    WsAccount third;
    QString other;
    bool overlayBefore = false;
    const ui::ClipboardTextWriter clipboardBefore = ui::clipboardTextWriter();
    ui::PageServices services;
    std::vector<std::unique_ptr<ChatPageState>> pageStates;
};

// Recall, delete and forward from the menu: one command each with its
// fields; the server's events change the list and the store.
TEST_F(ChatPageActionsTest, RecallDeleteAndForwardGoToTheServerAndTheListFollows) {
    seedBoth(range(1, 3), 3);
    ChatPageState& p = openedPage();
    const QString mine = sendAcked(p, QStringLiteral("mine"));
    ASSERT_FALSE(mine.isEmpty());
    const QString peers = idOfSeq(p, 2);

    p.messageMenuChosen(mine, QStringLiteral("recall"));
    ASSERT_TRUE(waitUntil(
        [&] { return entryOf(*p.controller(), newestClientId(*p.controller())).value("isRecalled").toBool(); }));
    EXPECT_EQ(commands("message_recall"), (QList<QVariantMap>{{{"type", "message_recall"}, {"messageId", mine}}}));
    EXPECT_TRUE(realtime->storedMessages(conv).last().toMap().value("isRecalled").toBool());
    // The recalled row's menu: multi-select and delete only (it is one's own).
    QStringList keys;
    for (const QVariant& item : p.messageMenuItems(mine)) keys << item.toMap().value("key").toString();
    EXPECT_EQ(keys, (QStringList{"multiselect", "delete"}));

    // An ordinary account deletes for itself; the question says so.
    EXPECT_EQ(p.deletePromptText(peers), QStringLiteral("确定删除这条消息吗？仅从你这边删除。"));
    p.confirmDelete(peers);
    ASSERT_TRUE(waitUntil([&] { return !listed(p, peers); }));
    EXPECT_EQ(commands("message_delete"),
              (QList<QVariantMap>{{{"type", "message_delete"}, {"messageId", peers}, {"forAll", false}}}));
    EXPECT_TRUE(waitUntil([&] { return !inStore(conv, peers); }));

    // An operator deletes for everyone.
    auto operatorAccount = std::make_shared<test::FakeAccountChecks>();
    operatorAccount->operatorFlag = [] { return true; };
    services.account = operatorAccount;
    const QString first = idOfSeq(p, 1);
    EXPECT_EQ(p.deletePromptText(first), QStringLiteral("确定删除这条消息吗？将同步删除服务器和对方本地消息。"));
    p.confirmDelete(first);
    ASSERT_TRUE(waitUntil([&] { return commands("message_delete").size() == 2; }));
    EXPECT_TRUE(commands("message_delete").last().value("forAll").toBool());
    services.account.reset();

    // Forward: the picker is asked for, the chosen conversation gets a copy.
    QSignalSpy asked(&p, &ChatPageState::forwardTargetRequested);
    const QString third3 = idOfSeq(p, 3);
    p.messageMenuChosen(third3, QStringLiteral("forward"));
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked[0][0].toString(), conv);
    p.forwardTargetChosen(other);
    ASSERT_TRUE(waitUntil([&] { return realtime->storedMessages(other).size() == 1; }));
    EXPECT_EQ(commands("message_forward"),
              (QList<QVariantMap>{{{"type", "message_forward"}, {"messageId", third3}, {"toConversationId", other}}}));
    const QVariantMap copy = realtime->storedMessages(other).first().toMap();
    EXPECT_EQ(copy.value("content").toString(), QStringLiteral("text 3"));
    EXPECT_EQ(copy.value("senderId").toString(), QString::number(account.userId));
    // The forwarder's store has its copy too.
    EXPECT_TRUE(waitUntil([&] { return inStore(other, copy.value("id").toString()); }));

    // A cancelled picker forwards nothing.
    p.messageMenuChosen(third3, QStringLiteral("forward"));
    p.forwardCancelled();
    p.forwardTargetChosen(other);
    EXPECT_EQ(commands("message_forward").size(), 1);
}

// Copy says "已复制" only when the clipboard took the text; a refusal is
// tried once more 120 ms later before it counts as a failure.
TEST_F(ChatPageActionsTest, CopyTellsTheClipboardsRealAnswer) {
    seedBoth({1}, 1);
    ChatPageState& p = openedPage();
    const QString id = idOfSeq(p, 1);
    const struct {
        int refusals;
        int attempts;
        const char* toast;
    } cases[] = {{0, 1, "已复制"}, {1, 2, "已复制"}, {2, 2, "复制失败"}};
    for (const auto& c : cases) {
        QStringList written;
        ui::clipboardTextWriter() = [&written, &c](const QString& text) {
            written << text;
            return written.size() > c.refusals;
        };
        AppToast::instance().show(QStringLiteral("-"));
        p.messageMenuChosen(id, QStringLiteral("copy"));
        clock.advance(120);
        EXPECT_TRUE(waitUntil([&] { return toast() == QString::fromUtf8(c.toast); })) << c.refusals;
        EXPECT_EQ(written, QStringList(c.attempts, QStringLiteral("text 1"))) << c.refusals;
    }
}

// Copying a picture: a content without a url, and a path of this machine
// named by someone else, copy nothing and say why.
TEST_F(ChatPageActionsTest, CopyingAPictureThatIsNotThereSaysWhy) {
    seedBoth({1}, 1);
    ChatPageState& p = openedPage();
    const struct {
        const char* content;
        const char* toast;
    } cases[] = {{"not json", "图片不存在"}, {"{\"url\":\"/no/such/picture.png\"}", "本地图片不存在"}};
    for (const auto& c : cases) {
        QVariantMap m = realtime->appendMessage(conv, peer.userId, QString::fromUtf8(c.content));
        m.insert("contentType", 1);
        realtime->pushEvent(account.userId, {{"type", "new_message"}, {"data", m}});
        const QString id = m.value("id").toString();
        ASSERT_TRUE(waitUntil([&] { return listed(p, id); }));
        p.messageMenuChosen(id, QStringLiteral("copyImage"));
        EXPECT_TRUE(waitUntil([&] { return toast() == QString::fromUtf8(c.toast); })) << c.content;
    }
}

// The bar: delete for oneself per message, report only others' messages,
// forward only what the server has, and only while connected.
TEST_F(ChatPageActionsTest, TheSelectionBarDeletesReportsAndForwardsWhatItMay) {
    seedBoth(range(1, 4), 4);
    ChatPageState& p = openedPage();
    const QString mine = sendAcked(p, QStringLiteral("mine"));
    QSignalSpy reports(&p, &ChatPageState::reportRequested);

    // Only own messages: nothing to report, the page says why and stays.
    p.enterSelectionMode(mine);
    p.reportSelected();
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(toast(), QStringLiteral("只能举报他人发送的消息"));
    EXPECT_TRUE(p.selectionMode());
    // With another's message the report is about its sender.
    p.toggleSelection(idOfSeq(p, 2));
    p.reportSelected();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports[0], (QVariantList{QString::number(peer.userId), QStringLiteral("USER")}));
    EXPECT_FALSE(p.selectionMode());

    // A pending message is left out of a forward; disconnected, nothing
    // is claimed.
    realtime->setIgnoredTypes({"chat_message"});
    ASSERT_TRUE(p.controller()->sendText(QStringLiteral("pending")));
    const QString pending = newestClientId(*p.controller());
    p.enterSelectionMode(pending);
    p.forwardSelected(false);
    EXPECT_EQ(toast(), QStringLiteral("所选消息不支持转发"));
    EXPECT_TRUE(p.selectionMode());
    p.toggleSelection(idOfSeq(p, 1));
    p.forwardSelected(false);
    EXPECT_FALSE(p.selectionMode());
    reconnectUnauthenticated();
    p.forwardTargetChosen(other);
    EXPECT_EQ(toast(), QStringLiteral("网络未连接，转发失败"));
    realtime->releaseHeldAuth();
    ASSERT_TRUE(waitUntil([&] { return client->isAuthenticated(); }));
    EXPECT_TRUE(commands("message_forward").isEmpty());
    p.enterSelectionMode(pending);
    p.toggleSelection(idOfSeq(p, 1));
    p.forwardSelected(false);
    p.forwardTargetChosen(other);
    EXPECT_EQ(toast(), QStringLiteral("已逐条转发 1 条消息"));
    ASSERT_TRUE(waitUntil([&] { return commands("message_forward").size() == 1; }));
    EXPECT_EQ(commands("message_forward").first().value("messageId").toString(), idOfSeq(p, 1));

    // Delete: for oneself, one command per message.
    const QStringList chosen{idOfSeq(p, 2), idOfSeq(p, 3), idOfSeq(p, 4)};
    p.enterSelectionMode(chosen[0]);
    p.toggleSelection(chosen[1]);
    p.toggleSelection(chosen[2]);
    EXPECT_EQ(p.deleteSelectedPromptText(), QStringLiteral("确定要删除选中的 3 条消息吗？"));
    p.deleteSelected();
    EXPECT_EQ(toast(), QStringLiteral("已删除 3 条消息"));
    ASSERT_TRUE(waitUntil([&] { return commands("message_delete").size() == 3; }));
    QStringList deleted;
    for (const QVariantMap& c : commands("message_delete")) {
        EXPECT_FALSE(c.value("forAll").toBool());
        deleted << c.value("messageId").toString();
    }
    deleted.sort();
    QStringList expected = chosen;
    expected.sort();
    EXPECT_EQ(deleted, expected);
    EXPECT_TRUE(waitUntil([&] { return !listed(p, chosen[0]) && !listed(p, chosen[1]) && !listed(p, chosen[2]); }));
}

// A merged forward of five messages: one message of type 15 whose record
// has three summary lines and five text entries with millisecond times.
TEST_F(ChatPageActionsTest, AMergedForwardSendsOneRecordTheViewerReadsBack) {
    seedBoth(range(1, 5), 5);
    ChatPageState& p = openedPage();
    p.enterSelectionMode(idOfSeq(p, 5));
    for (qint64 s = 1; s <= 4; ++s) p.toggleSelection(idOfSeq(p, s));
    p.forwardSelected(true);
    p.forwardTargetChosen(other);
    EXPECT_EQ(toast(), QStringLiteral("已批量转发 5 条消息"));
    ASSERT_TRUE(waitUntil([&] { return realtime->storedMessages(other).size() == 1; }));
    const QVariantMap sent = realtime->storedMessages(other).first().toMap();
    EXPECT_EQ(sent.value("contentType").toInt(), 15);
    const QVariantMap record = QJsonDocument::fromJson(sent.value("content").toString().toUtf8()).toVariant().toMap();
    EXPECT_EQ(record.value("summary").toList().size(), 3);
    const QVariantList entries = record.value("messages").toList();
    ASSERT_EQ(entries.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QVariantMap e = entries[i].toMap();
        EXPECT_EQ(e.value("content").toString(), QStringLiteral("text %1").arg(i + 1));
        EXPECT_EQ(e.value("contentType").toInt(), 0);
        EXPECT_GE(e.value("createdAt").toLongLong(), 100'000'000'000LL) << "milliseconds";
    }
}

// A recalled message never travels on: its notice cannot be selected, and
// one recalled while the picker is open is left out of the merged record.
TEST_F(ChatPageActionsTest, ARecalledMessageIsNeitherSelectedNorCarriedInAMergedRecord) {
    seedBoth(range(1, 2), 2);
    ChatPageState& p = openedPage();
    const QString gone = sendAcked(p, QStringLiteral("secret one"));
    const QString later = sendAcked(p, QStringLiteral("secret two"));
    const QString last = sendAcked(p, QStringLiteral("secret three"));
    const auto recalled = [&](const QString& id) {
        for (const ChatMessage& v : p.controller()->messages()) {
            if (ui::messageRowId(v.toMap()) == id) return v.toMap().value("isRecalled").toBool();
        }
        return false;
    };
    const auto recall = [&](const QString& id) {
        p.messageMenuChosen(id, QStringLiteral("recall"));
        ASSERT_TRUE(waitUntil([&] { return recalled(id); }));
    };
    recall(gone);

    // Entered from the notice's own menu, and tapped in selection mode.
    p.messageMenuChosen(gone, QStringLiteral("multiselect"));
    EXPECT_TRUE(p.selectionMode());
    EXPECT_TRUE(p.selectedIds().isEmpty());
    p.rowTapped(gone);
    EXPECT_FALSE(p.isSelected(gone));

    p.toggleSelection(idOfSeq(p, 1));
    p.toggleSelection(later);
    ASSERT_EQ(p.selectedCount(), 2);
    p.forwardSelected(true);
    EXPECT_FALSE(p.selectionMode());
    recall(later);
    p.forwardTargetChosen(other);
    EXPECT_EQ(toast(), QStringLiteral("已批量转发 1 条消息"));
    ASSERT_TRUE(waitUntil([&] { return realtime->storedMessages(other).size() == 1; }));
    const QString record = realtime->storedMessages(other).first().toMap().value("content").toString();
    const QVariantList entries =
        QJsonDocument::fromJson(record.toUtf8()).toVariant().toMap().value("messages").toList();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toMap().value("content").toString(), QStringLiteral("text 1"));
    EXPECT_FALSE(record.contains(QStringLiteral("secret")));

    // One by one, a recalled message is not forwarded either.
    p.enterSelectionMode(last);
    p.forwardSelected(false);
    recall(last);
    p.forwardTargetChosen(other);
    EXPECT_TRUE(commands("message_forward").isEmpty());
}

// Unsent messages taken back: never delivered afterwards, no outbox row,
// and the server's copy of one that had left is not listed again but
// deleted for the user.
TEST_F(ChatPageActionsTest, AnUnsentMessageTakenBackIsNeverDeliveredNorListedAgain) {
    seedBoth({1}, 1);
    ChatPageState& p = openedPage();

    // Not on the wire yet (authentication pending): it never leaves.
    reconnectUnauthenticated();
    ASSERT_TRUE(p.controller()->sendText(QStringLiteral("never")));
    const QString held = newestClientId(*p.controller());
    EXPECT_EQ(p.deletePromptText(held),
              QStringLiteral("该消息尚未确认送达，删除后不再发送；如已送达，将同时从双方删除。"));
    p.confirmDelete(held);
    EXPECT_FALSE(listed(p, held));
    EXPECT_FALSE(client->outbox().hasSendTimeout(held));
    EXPECT_FALSE(client->outbox().inFlightChatMessages().contains(held));
    int syncAnswers = 0;
    QStringList acked;
    QObject::connect(client, &WsClient::messageEvent, client, [&](const QVariantMap& e) {
        if (e.value("type").toString() == "sync_response") ++syncAnswers;
        if (e.value("type").toString() == "message_sent_ack")
            acked << e.value("data").toMap().value("clientMessageId").toString();
    });
    realtime->releaseHeldAuth();
    ASSERT_TRUE(waitUntil([&] { return client->isAuthenticated(); }));
    // The page catches up after the reconnect; once answered, no copy of a
    // later message reaches it before that message's own acknowledgement.
    ASSERT_TRUE(waitUntil([&] { return syncAnswers == 1; }));
    EXPECT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));
    // A later message goes; the taken-back one never did.
    const QString later = sendAcked(p, QStringLiteral("later"));
    ASSERT_FALSE(later.isEmpty());
    for (const QVariantMap& c : commands("chat_message")) {
        EXPECT_NE(c.value("clientMessageId").toString(), held);
    }

    // Written already, answer held: its acknowledgement does not bring it
    // back, and the server's copy is deleted for both sides.
    realtime->setHoldChatAcks(true);
    ASSERT_TRUE(p.controller()->sendText(QStringLiteral("on its way")));
    const QString written = newestClientId(*p.controller());
    ASSERT_TRUE(waitUntil([&] { return realtime->heldChatAckCount() == 1; }));
    p.confirmDelete(written);
    EXPECT_FALSE(listed(p, written));
    // The server's copy comes first by a catch-up: it is deleted, and the
    // acknowledgement that follows does not list it again.
    const QString serverId = realtime->storedMessages(conv).last().toMap().value("id").toString();
    client->sendMap({{"type", "v3_sync"}, {"conversationId", conv}, {"afterSeqId", 2}, {"limit", 50}});
    ASSERT_TRUE(waitUntil([&] { return syncAnswers == 2; }));
    realtime->setHoldChatAcks(false);
    realtime->releaseHeldChatAcks();
    ASSERT_TRUE(waitUntil([&] { return acked.contains(written); }));
    ASSERT_TRUE(waitUntil([&] { return commands("message_delete").size() == 1; }));
    EXPECT_EQ(commands("message_delete").first().value("messageId").toString(), serverId);
    EXPECT_TRUE(commands("message_delete").first().value("forAll").toBool());
    ASSERT_TRUE(waitUntil([&] { return realtime->storedMessages(conv).last().toMap().value("isDeleted").toBool(); }));
    EXPECT_FALSE(listed(p, written));
    EXPECT_FALSE(listed(p, serverId));
    EXPECT_TRUE(waitUntil([&] { return outboxRows().isEmpty(); }));
    clock.advance(ChatMessageController::kSendTimeoutMs + 1);
    EXPECT_FALSE(listed(p, written));
}

// Pin and unpin: the whole list comes back to the page and is stored.
TEST_F(ChatPageActionsTest, PinAndUnpinRoundTripsReachTheBarAndTheStore) {
    seedBoth(range(1, 2), 2);
    ChatPageState& p = openedPage();
    const QString a = idOfSeq(p, 1);
    const QString b = idOfSeq(p, 2);
    const auto pinnedIds = [&] {
        QStringList ids;
        for (const QVariant& v : p.controller()->pinnedMessageList()) ids << v.toMap().value("messageId").toString();
        return ids;
    };
    const auto storedIds = [&] {
        QStringList ids;
        for (const QVariant& v : runTask(db->conversations().getPinnedMessages(conv))) {
            ids << v.toMap().value("messageId").toString();
        }
        return ids;
    };
    p.messageMenuChosen(a, QStringLiteral("pin"));
    ASSERT_TRUE(waitUntil([&] { return pinnedIds() == QStringList{a}; }));
    p.messageMenuChosen(b, QStringLiteral("pin"));
    ASSERT_TRUE(waitUntil([&] { return pinnedIds() == (QStringList{b, a}); }));
    EXPECT_TRUE(waitUntil([&] { return storedIds() == (QStringList{b, a}); }));
    QStringList keys;
    for (const QVariant& item : p.messageMenuItems(a)) keys << item.toMap().value("key").toString();
    EXPECT_TRUE(keys.contains("unpin") && !keys.contains("pin"));
    EXPECT_EQ(commands("pin_message").first(),
              (QVariantMap{{"type", "pin_message"}, {"conversationId", conv}, {"messageId", a}}));

    p.messageMenuChosen(a, QStringLiteral("unpin"));
    ASSERT_TRUE(waitUntil([&] { return pinnedIds() == QStringList{b}; }));
    EXPECT_TRUE(waitUntil([&] { return storedIds() == QStringList{b}; }));
}

}  // namespace
}  // namespace qv::test
