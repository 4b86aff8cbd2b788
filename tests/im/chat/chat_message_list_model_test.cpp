#include <QDateTime>

#include "chat_controller_fixture.h"
#include "im/chat/chat_message_list_model.h"

namespace qv::test {
namespace {

using ChatListModelTest = ChatControllerFixture;

QVariantList seqList(const QList<qint64>& seqs) {
    QVariantList out;
    for (qint64 s : seqs) {
        out.append(QVariantMap{{"id", QString::number(s)}, {"seqId", s}});
    }
    return out;
}

TEST(ChatListRules, NewMessagesDivider) {
    struct Case {
        const char* name;
        QList<qint64> seqs;
        std::optional<qint64> readPoint;
        int dividerAt;  // -1: none
    };
    const QList<Case> cases{
        {"above the oldest message beyond the read point", {45, 44, 41, 40}, 40, 2},
        {"a pending newest entry, read point below all", {PENDING_SEQ_ID, 45, 44}, 10, 2},
        {"nothing beyond the read point", {40, 39}, 40, -1},
        {"no read point", {45, 44}, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatMessages list = chatMessagesFromMaps(seqList(c.seqs));
        int at = -1;
        for (int i = 0; i < list.size(); ++i) {
            if (ChatMessageListModel::showsNewMessagesDivider(list, i, c.readPoint)) {
                EXPECT_EQ(at, -1) << "one divider only";
                at = i;
            }
        }
        EXPECT_EQ(at, c.dividerAt);
    }
}

TEST(ChatListRules, DayHeaders) {
    const QDateTime now(QDate(2026, 3, 1), QTime(10, 0));
    const qint64 n = now.toMSecsSinceEpoch();
    auto at = [](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0)).toMSecsSinceEpoch(); };
    const ChatMessages list = chatMessagesFromMaps({
        QVariantMap{{"createdAt", at(2026, 3, 1, 9)}},         // today, newest
        QVariantMap{{"createdAt", at(2026, 3, 1, 8) / 1000}},  // today, in seconds
        QVariantMap{{"createdAt", at(2026, 2, 28, 8)}},        // yesterday, across the month
        QVariantMap{{"createdAt", at(2026, 1, 7, 8)}},
        QVariantMap{{"createdAt", at(2025, 3, 1, 8)}},  // a year ago today
    });
    QStringList headers;
    for (int i = 0; i < list.size(); ++i) {
        headers.append(ChatMessageListModel::dayHeaderText(list, i, n));
    }
    EXPECT_EQ(headers, (QStringList{"", "今天", "昨天", "1月7日", "2025年3月1日"}));
    EXPECT_EQ(ChatMessageListModel::dayHeaderText(chatMessagesFromMaps({QVariantMap{{"createdAt", 0}}}), 0, n), "");
}

TEST(ChatListRules, GroupReadCount) {
    const QMap<QString, qint64> marks{{"me", 12}, {"a", 10}, {"b", 9}};
    EXPECT_EQ(ChatMessageListModel::groupReadCount(ChatMessage::fromMap({{"isMe", true}, {"seqId", 10}}), marks, "me"),
              1);
    EXPECT_EQ(ChatMessageListModel::groupReadCount(ChatMessage::fromMap({{"isMe", true}, {"seqId", PENDING_SEQ_ID}}),
                                                   marks, "me"),
              0);
    EXPECT_EQ(ChatMessageListModel::groupReadCount(ChatMessage::fromMap({{"isMe", false}, {"seqId", 1}}), marks, "me"),
              0);
}

TEST_F(ChatListModelTest, RowsFollowTheListByKeyAndTheBannerCounts) {
    seedBoth(range(1, 3), 3);
    realtime->setIgnoredTypes({"chat_message"});
    ChatMessageController& c = openDirect();
    ChatMessageListModel model;
    model.setController(&c);
    ASSERT_EQ(model.rowCount(), 3);
    int inserts = 0;
    int removes = 0;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&] { ++inserts; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [&] { ++removes; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [&] { ++resets; });
    const QHash<int, QByteArray> roles = model.roleNames();
    const int content = roles.key("content");
    const int status = roles.key("sendStatus");

    ASSERT_TRUE(c.sendText("hello"));
    const QString cid = newestClientId(c);
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(model.data(model.index(0), content).toString(), "hello");
    EXPECT_EQ(model.data(model.index(0), status).toString(), "sending");
    EXPECT_TRUE(model.data(model.index(0), roles.key("isMe")).toBool());
    EXPECT_EQ(model.data(model.index(1), status).toString(), "");  // the peer's

    // The acknowledgement changes the row in place.
    QVariantMap ack{{"id", "srv-x"},
                    {"conversationId", conv},
                    {"seqId", 4},
                    {"clientMessageId", cid},
                    {"senderId", QString::number(account.userId)},
                    {"content", "hello"}};
    c.onEvent({{"type", "message_sent_ack"}, {"data", ack}});
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(removes, 0);
    EXPECT_EQ(model.data(model.index(0), status).toString(), "sent");
    c.onEvent({{"type", "read_point_updated"}, {"conversationId", conv}, {"userId", "77"}, {"readSeqId", 4}});
    EXPECT_EQ(model.data(model.index(0), status).toString(), "read");

    c.removeLocalMessage("srv-x");
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(removes, 1);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(model.indexOfSeq(1), 2);
}

// The view's row maps are built once per change of a row, not per read:
// a new message, its acknowledgement and a read point each rebuild only
// the rows they touch.
TEST_F(ChatListModelTest, RowMapsAreBuiltOnlyForRowsThatChanged) {
    seedBoth(range(1, 3), 3);
    realtime->setIgnoredTypes({"chat_message"});
    ChatMessageController& c = openDirect();
    ChatMessageListModel model;
    QStringList built;
    model.setRowDecorator([&](const ChatMessage& message, const ChatMessageListModel::Derived& derived) {
        built.append(message.text + "/" + derived.sendStatus);
        MessageRowView view;
        view.statusText = built.last();
        return view;
    });
    model.setController(&c);
    const int row = model.roleNames().key("statusText");
    EXPECT_EQ(built.size(), 3);
    built.clear();

    ASSERT_TRUE(c.sendText("hello"));
    EXPECT_EQ(built, QStringList{"hello/sending"});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(model.data(model.index(0), row).toString(), "hello/sending");
    }
    EXPECT_EQ(built.size(), 1);  // reads build nothing

    built.clear();
    c.onEvent({{"type", "message_sent_ack"},
               {"data", QVariantMap{{"id", "srv-y"},
                                    {"conversationId", conv},
                                    {"seqId", 4},
                                    {"clientMessageId", newestClientId(c)},
                                    {"senderId", QString::number(account.userId)},
                                    {"content", "hello"}}}});
    EXPECT_EQ(built, QStringList{"hello/sent"});
    built.clear();
    c.onEvent({{"type", "read_point_updated"}, {"conversationId", conv}, {"userId", "77"}, {"readSeqId", 4}});
    EXPECT_EQ(built, QStringList{"hello/read"});
    EXPECT_EQ(model.data(model.index(0), row).toString(), "hello/read");

    built.clear();
    model.redecorate();
    EXPECT_EQ(built.size(), 4);
    EXPECT_EQ(model.decorations(), 3 + 1 + 1 + 1 + 4);
}

// A change names the roles whose values changed: a delegate bound to the
// message's text is not rebound when only its delivery mark moves.
TEST_F(ChatListModelTest, ChangedRowsNameTheRolesThatChanged) {
    seedBoth(range(1, 3), 3);
    realtime->setIgnoredTypes({"chat_message"});
    ChatMessageController& c = openDirect();
    ChatMessageListModel model;
    model.setController(&c);
    ASSERT_TRUE(c.sendText("hello"));
    const QString cid = newestClientId(c);
    const QHash<int, QByteArray> names = model.roleNames();
    QList<QPair<int, QSet<QByteArray>>> changes;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         EXPECT_EQ(from, to);
                         QSet<QByteArray> named;
                         for (int role : roles) named.insert(names.value(role));
                         changes.append({from.row(), named});
                     });

    c.onEvent({{"type", "message_sent_ack"},
               {"data", QVariantMap{{"id", "srv-z"},
                                    {"conversationId", conv},
                                    {"seqId", 4},
                                    {"clientMessageId", cid},
                                    {"senderId", QString::number(account.userId)},
                                    {"content", "hello"}}}});
    ASSERT_FALSE(changes.isEmpty());
    const QSet<QByteArray> acked = changes.last().second;
    EXPECT_EQ(changes.last().first, 0);
    for (const char* role : {"messageId", "seqId", "sendStatus", "message"}) {
        EXPECT_TRUE(acked.contains(role)) << role;
    }
    for (const char* role : {"content", "isMe", "senderId"}) {
        EXPECT_FALSE(acked.contains(role)) << role;
    }

    changes.clear();
    c.onEvent({{"type", "read_point_updated"}, {"conversationId", conv}, {"userId", "77"}, {"readSeqId", 4}});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().first, 0);
    EXPECT_EQ(changes.first().second, (QSet<QByteArray>{"sendStatus"}));
}

// The row view's fields are roles of their own: a read point names the
// delivery mark it moved, not the bubble's fields; a view field that a
// message role of its name already carries (isMe) is no second role.
TEST_F(ChatListModelTest, ChangedRowsNameTheViewFieldsThatChanged) {
    seedBoth(range(1, 3), 3);
    realtime->setIgnoredTypes({"chat_message"});
    ChatMessageController& c = openDirect();
    ChatMessageListModel model;
    model.setRowDecorator([](const ChatMessage& message, const ChatMessageListModel::Derived& derived) {
        MessageRowView view;
        view.content.messageText = message.text;
        view.content.bodyHtml = message.text.toHtmlEscaped();
        view.isMe = message.isMe;
        view.statusKind = derived.sendStatus;
        return view;
    });
    model.setController(&c);
    const QHash<int, QByteArray> names = model.roleNames();
    EXPECT_EQ(names.keys("isMe").size(), 1);
    EXPECT_EQ(names.key("isMe"), int(ChatMessageListModel::IsMeRole));
    ASSERT_TRUE(c.sendText("hello"));
    EXPECT_EQ(model.data(model.index(0), names.key("bodyHtml")).toString(), "hello");
    c.onEvent({{"type", "message_sent_ack"},
               {"data", QVariantMap{{"id", "srv-v"},
                                    {"conversationId", conv},
                                    {"seqId", 4},
                                    {"clientMessageId", newestClientId(c)},
                                    {"senderId", QString::number(account.userId)},
                                    {"content", "hello"}}}});
    QList<QSet<QByteArray>> changes;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                     [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                         QSet<QByteArray> named;
                         for (int role : roles) named.insert(names.value(role));
                         changes.append(named);
                     });

    c.onEvent({{"type", "read_point_updated"}, {"conversationId", conv}, {"userId", "77"}, {"readSeqId", 4}});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first(), (QSet<QByteArray>{"sendStatus", "statusKind"}));
    EXPECT_EQ(model.data(model.index(0), names.key("statusKind")).toString(), "read");
}

TEST_F(ChatListModelTest, UnreadBannerAndTheJumpToTheFirstUnread) {
    seed(conv, 0, 50, 0, range(31, 40), QString::number(peer.userId));
    runTask(db->conversations().updateConversation(conv, {{"unread_count", 0}, {"read_seq_id", 40}}));
    ChatMessageController& c = openDirect();
    struct Case {
        qint64 unread;
        qint64 serverMax;
        qint64 readPoint;
        QString text;
    };
    // Figures through the same rule the banner uses: the store's row.
    EXPECT_EQ(c.unreadBannerText(), QStringLiteral("0 条未读 · 跳转"));  // no read point known without unread
    const QList<Case> cases{{1200, 0, 0, "999+ 条未读 · 跳转"},
                            {999, 0, 0, "999 条未读 · 跳转"},
                            {0, 50, 40, "10 条未读 · 跳转"},
                            {0, 30, 40, "0 条未读 · 跳转"}};
    for (const Case& k : cases) {
        const QString id = QStringLiteral("b_%1_%2").arg(k.unread).arg(k.serverMax);
        seed(id, 0, k.serverMax, 0, {}, QString::number(peer.userId));
        runTask(db->conversations().updateConversation(
            id, {{"unread_count", k.unread}, {"server_max_seq_id", k.serverMax}, {"peer_read_seq_id", k.readPoint}}));
        ChatMessageController& b = openChat({{{"id", id}, {"type", 0}, {"peerUserId", "9"}}, std::nullopt, false});
        EXPECT_EQ(b.unreadBannerText(), k.text) << id.toStdString();
    }

    // Unread from 36 on: the jump asks for what follows 35 and scrolls to 36
    // when the answer is in.
    const QString jumpConv = conv;
    runTask(db->conversations().updateConversation(jumpConv, {{"unread_count", 5}, {"read_seq_id", 35}}));
    ChatMessageController& j = openDirect();
    ASSERT_EQ(j.firstUnreadAfterSeqIdValue().toLongLong(), 35);
    QList<qint64> scrolls;
    QObject::connect(&j, &ChatMessageController::scrollToSeqRequested, &j, [&](qint64 s) { scrolls.append(s); });
    syncCalls.clear();
    j.jumpToFirstUnread();
    ASSERT_EQ(syncCalls.size(), 1);
    EXPECT_EQ(syncCalls.first().afterSeqId, 35);
    EXPECT_EQ(syncCalls.first().limit, 100);
    ASSERT_TRUE(waitUntil([&] { return !scrolls.isEmpty(); }));
    EXPECT_EQ(scrolls, QList<qint64>{36});
}

TEST_F(ChatListModelTest, ClearedHistoryAndMutedInput) {
    seedBoth(range(1, 6), 6);
    ChatMessageController& c = openDirect();
    c.onHistoryCleared("other");
    EXPECT_EQ(c.messages().size(), 6);
    c.onHistoryCleared(conv);
    EXPECT_TRUE(c.messages().isEmpty());
    EXPECT_FALSE(c.hasMoreBefore());
    EXPECT_EQ(c.conversation().value("unreadCount").toInt(), 0);
    // A late page of what was cleared stays away.
    c.onEvent({{"type", "sync_response"},
               {"conversationId", conv},
               {"data", QVariantList{QVariantMap{{"id", "old"}, {"conversationId", conv}, {"seqId", 5}}}}});
    EXPECT_TRUE(c.messages().isEmpty());

    const QString group = "g_mute";
    seed(group, 1, 0, 0, {});
    ChatMessageController& g = openChat({{{"id", group}, {"type", 1}}, std::nullopt, false});
    const QString me = QString::number(account.userId);
    EXPECT_FALSE(g.isInputBlockedByMute());
    g.onGroupSettings({{"conversationId", group}, {"muteAll", true}, {"mutedMembers", QVariantList{}}});
    EXPECT_TRUE(g.isInputBlockedByMute());
    g.onGroupEvent(
        {{"type", "group_members_response"}, {"data", QVariantList{QVariantMap{{"userId", me}, {"role", 2}}}}});
    EXPECT_FALSE(g.isInputBlockedByMute());  // the owner writes on
    g.onGroupSettings({{"conversationId", group}, {"mutedMembers", QVariantList{me}}});
    EXPECT_TRUE(g.isInputBlockedByMute());
    EXPECT_FALSE(c.isInputBlockedByMute());
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

using ChatDraftTest = ChatControllerFixture;

TEST_F(ChatDraftTest, TheDraftIsStoredOnLeavingAndOfferedOnOpening) {
    seedBoth(range(1, 2), 2);
    ChatMessageController& first = openDirect();
    first.disposeSavingDraft(QStringLiteral("  half a thought \n"));
    ASSERT_TRUE(
        waitUntil([&] { return runTask(db->conversations().getDraft(conv)) == QStringLiteral("half a thought"); }));

    ChatMessageController& again = make({direct(), std::nullopt, false});
    bool loaded = false;
    QObject::connect(&again, &ChatMessageController::draftLoaded, &again, [&] { loaded = true; });
    runTask(again.open());
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_EQ(again.draft(), QStringLiteral("half a thought"));
    // An empty input clears it.
    again.disposeSavingDraft(QStringLiteral("   "));
    ASSERT_TRUE(waitUntil([&] { return runTask(db->conversations().getDraft(conv)).value_or(QString()).isEmpty(); }));
}

}  // namespace
}  // namespace qv::test
