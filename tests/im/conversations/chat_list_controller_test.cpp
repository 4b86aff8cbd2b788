/*
 * Drives a chat list controller against a test database and a fake realtime server, and checks
 * what the list shows, what the rows hold and which frames go out. A typical test seeds rows,
 * starts the controller, sends it frames or calls it directly, then reads back through listed(),
 * listedIds() and storedRow(). Pushed frames and background writes land later, so their effects
 * are polled with waitUntil, while returned tasks are run to their end with runTask. Where an
 * interleaving matters, a test holds a store read on a gate or pauses a fake on the clock, which
 * it then moves by hand. Rows are seeded before the start except where the table has to be ahead
 * of the list.
 */
#include "chat_list_fixture.h"

#include <QCoroSignal>
#include <QJsonDocument>

#include "support/fake_conversation_store.h"
#include "support/qstring_printer.h"

namespace qv::test {
namespace {

// Builds the key map seedRows takes. The content derives from the id, so an untouched preview is
// easy to recognise: row("g", 2000, 1) gives content "hi g" and group name "G g", while a type 0
// row has no group name key at all.
QVariantMap row(const QString& id, qint64 time, int type = 0, bool pinned = false) {
    QVariantMap r{
        {"id", id}, {"type", type}, {"lastMessageTime", time}, {"lastMessageContent", "hi " + id}, {"pinned", pinned}};
    if (type == 1) r.insert("groupName", "G " + id);
    return r;
}

// Holds a store read of the list, once its rows are read, until released.
class ReloadGate : public QObject {
    Q_OBJECT
public:
    // Looked at after the rows are read, so it must be set before the reload that is to be
    // stopped. A read that finds it false passes straight through.
    bool holding = false;
    // Counts the reads that have stopped here and is not lowered on release. A test that sees 1
    // knows the rows of that read are already fixed.
    int held = 0;
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    // A Qt signal is not remembered: it wakes the reads waiting at that moment and does nothing
    // for one that arrives later.
    void released();
};

// Awaits the real read first and waits on the gate afterwards, so the rows it returns are a
// snapshot from before whatever the test does in between. Holding before the read would let it
// pick up those changes and the race would not be staged. The gate is a plain pointer and must
// outlive the held read.
QCoro::Task<ConversationList> heldRead(QCoro::Task<ConversationList> read, ReloadGate* gate) {
    ConversationList rows = co_await std::move(read);
    if (gate->holding) {
        // Counted before the wait, in the same run of the coroutine, so the test's event loop
        // cannot see the new count while the read is still on its way to the gate.
        ++gate->held;
        co_await qCoro(gate, &ReloadGate::released);
    }
    co_return rows;
}

// Keeps the order of the given list, for lists that do not come from the fixture's own controller.
QStringList listedIdsOf(const ConversationList& items) {
    QStringList out;
    for (const Conversation& item : items) out.append(item.id);
    return out;
}

// The pinned row comes first although its time, 10, is the oldest; the others follow by time from
// new to old: b 3000, g 2000, a 1000.
TEST_F(ChatListFixture, LoadsStoredConversationsInListOrder) {
    seedRows({row("a", 1000), row("b", 3000), row("p", 10, 0, true), row("g", 2000, 1)});
    auto& c = start();
    EXPECT_EQ(listedIds(), (QStringList{"p", "b", "g", "a"}));
    EXPECT_TRUE(c.loadedOnce());
    EXPECT_EQ(listed("g").groupName, "G g");
}

// A draft a chat page writes shows on its tile at once, with no read of
// the whole list; a cleared one goes the same way.
TEST_F(ChatListFixture, ASavedDraftReachesItsItemWithoutAListRead) {
    seedRows({row("a", 1000), row("b", 3000)});
    auto& c = start();
    // The start has already read the table, so the later check compares with this count and not
    // with zero.
    const int reads = c.localReads();
    int changes = 0;
    QObject::connect(&c, &ChatListController::changed, &c, [&changes] { ++changes; });
    // Writes through a separate store object on the same database. The controller is not called,
    // so it has to learn of the draft from the change itself.
    runTask(DatabaseMessageStore(*db).saveDraft("a", "半句话"));
    EXPECT_EQ(listed("a").draft, QStringLiteral("半句话"));
    EXPECT_TRUE(listed("b").draft.isEmpty());
    // A lower bound, because what matters is that the views are told, not how many signals one
    // save gives.
    EXPECT_GE(changes, 1);
    // A draft of blanks alone counts as no draft, so this save clears the tile.
    runTask(DatabaseMessageStore(*db).saveDraft("a", "  "));
    EXPECT_TRUE(listed("a").draft.isEmpty());
    EXPECT_EQ(c.localReads(), reads);
    // Writing and clearing the draft leaves a at 1000 below b at 2000 more: a draft does not lift
    // a conversation.
    EXPECT_EQ(listedIds(), (QStringList{"b", "a"}));
}

// The load reads items straight from the store's statement; they must be
// the list items the store's row maps give, key for key, and each of their
// keys the whole item's, on rows that take each branch of the list query
// (local message newer or older than the stored time, a recalled one, a
// group's sender name, nulls and stored flags, and values of another kind
// than their column's: a text where a count or a flag belongs, a fraction,
// a number where a text belongs, an empty text).
TEST_F(ChatListFixture, ItemsReadStraightFromTheStoreEqualThoseOfItsRowMaps) {
    // A pinned group with the optional keys filled in, so that a key one of the two readers leaves
    // out shows up as a difference.
    QVariantMap full = row("full", 5000, 1, true);
    full.insert("groupRemark", "mine");
    full.insert("muted", true);
    full.insert("memberCount", 12);
    full.insert("announcement", "rules");
    full.insert("draft", "half");
    full.insert("unreadCount", 4);
    full.insert("peerRemark", "pal");
    // Stored times are set against the messages below: older has 1000 against a message at 2000,
    // newer 9000 against 10, recalled 100 against 200. The rows bare, nulls and odd get no
    // message, and nulls has no time either.
    seedRows({full, row("older", 1000), row("newer", 9000), row("recalled", 100), row("bare", 50),
              QVariantMap{{"id", "nulls"}, {"type", 0}}, row("odd", 40)});
    const QString sender = QString::number(peer.userId);
    runTask(db->messages().upsertMessages({QVariantMap{{"id", "m1"},
                                                       {"conversationId", "older"},
                                                       {"seqId", 1},
                                                       {"senderId", sender},
                                                       {"content", "local"},
                                                       {"contentType", 0},
                                                       {"createdAt", 2000}},
                                           QVariantMap{{"id", "m2"},
                                                       {"conversationId", "newer"},
                                                       {"seqId", 1},
                                                       {"senderId", sender},
                                                       {"content", "stale"},
                                                       {"contentType", 1},
                                                       {"createdAt", 10}},
                                           QVariantMap{{"id", "m3"},
                                                       {"conversationId", "recalled"},
                                                       {"seqId", 1},
                                                       {"senderId", sender},
                                                       {"content", "gone"},
                                                       {"contentType", 0},
                                                       {"createdAt", 200},
                                                       {"isRecalled", true}},
                                           QVariantMap{{"id", "m4"},
                                                       {"conversationId", "full"},
                                                       {"seqId", 3},
                                                       {"senderId", sender},
                                                       {"content", "from a member"},
                                                       {"contentType", 0},
                                                       {"createdAt", 6000}}}));
    // Written by column name and not by the key names row() uses, since this reaches the columns
    // directly.
    runTask(db->conversations().updateConversation("bare", {{"searchable", 0}, {"history_visible", 0}}));
    // SQLite can keep a value of another kind than its column declares, so such rows can be read
    // back. Both readers must turn them into the same item, for example the text "many" as an
    // unread count.
    runTask(db->conversations().updateConversation("odd", {{"unread_count", "many"},
                                                           {"muted", "yes"},
                                                           {"announcement_read", 1.5},
                                                           {"type", 0.5},
                                                           {"peer_user_name", 77},
                                                           {"draft", ""},
                                                           {"server_max_seq_id", "x"}}));

    const ChatListParts d = deps();
    // Stops here if there is no store, because the next lines dereference it.
    ASSERT_TRUE(d.store);
    // Read in table order; the load sorts them as the list does.
    ConversationList direct = runTask(d.store->loadListItems());
    sortConversations(direct);
    // The second way to the same list. The loop below pairs the two by index, so this order and
    // that of sortConversations must agree as well as the contents.
    const QVariantList maps = runTask(db->conversations().getConversationList());
    // Both sizes are asserted before the loop indexes into direct. The fixed 7 is the number of
    // seeded rows, so two equally empty results cannot pass.
    ASSERT_EQ(direct.size(), maps.size());
    ASSERT_EQ(direct.size(), 7);
    for (qsizetype i = 0; i < maps.size(); ++i) {
        const Conversation fromMap = readConversationRow(maps[i].toMap(), RowDepth::List);
        SCOPED_TRACE(fromMap.id.toStdString());
        // Compared as items and again as the maps they write, so a difference that shows in just
        // one of the two forms still fails.
        EXPECT_EQ(direct[i], fromMap);
        EXPECT_EQ(direct[i].toMap(), fromMap.toMap());
        // The list's read is the whole read without the group settings.
        Conversation whole = readConversationRow(maps[i].toMap());
        // Makes sure the full read did fill these fields. If it left them empty, clearing them
        // below would change nothing and the comparison would not show that the two depths differ.
        EXPECT_TRUE(whole.memberCount && whole.searchable && whole.adminIds);
        // Clears what the list read leaves out. What remains must equal the direct item, so a
        // field added to one depth has to be added here too or the comparison fails.
        whole.savedToContacts = whole.muteAll = whole.blockLinks = whole.searchable = whole.historyVisible =
            std::nullopt;
        whole.ownerId = whole.myNickname = std::nullopt;
        whole.memberCount = whole.addFriendMode = whole.joinMode = std::nullopt;
        whole.adminIds = std::nullopt;
        EXPECT_EQ(direct[i], whole);
    }
    // The pinned group leads. Then come newer at 9000, older with its message at 2000, recalled at
    // 200, bare at 50, odd at 40, and the row without a time last.
    EXPECT_EQ(listedIdsOf(direct), (QStringList{"full", "newer", "older", "recalled", "bare", "odd", "nulls"}));

    // The controller shows the same list either way.
    auto& c = start();
    // A second controller from the same parts except for its store, which is built on the
    // conversation store alone. It comes from make() without init(), so it holds no list until the
    // load below is run by hand.
    const std::unique_ptr<ChatListController> byMaps = [&] {
        ChatListParts m = deps();
        m.store = std::make_shared<RowsOnlyChatListStore>(m.conversations.store);
        return m.make();
    }();
    runTask(byMaps->loadLocalConversations());
    // Asserted so that the loop does not index past the end of the shorter list.
    ASSERT_EQ(byMaps->chats().size(), c.chats().size());
    for (qsizetype i = 0; i < c.chats().size(); ++i) EXPECT_EQ(byMaps->chats()[i], c.chats()[i]);
}

// Two rules for a read that finds no rows: it still counts as the first load, and it does not wipe
// a list already on screen.
TEST_F(ChatListFixture, AnEmptyTableKeepsTheShownListAndStillEndsLoading) {
    auto& c = start();
    EXPECT_TRUE(c.chats().isEmpty());
    EXPECT_TRUE(c.loadedOnce());
    seedRows({row("a", 1000)});
    runTask(c.loadLocalConversations());
    ASSERT_EQ(listedIds(), QStringList{"a"});
    // Deleted in the table behind the controller's back, so the next load meets an empty table
    // while the list still shows a.
    runTask(db->conversations().deleteConversation("a"));
    runTask(c.loadLocalConversations());
    EXPECT_EQ(listedIds(), QStringList{"a"});
}

TEST_F(ChatListFixture, PushedMessagesMoveTheConversationAndCountUnreadOnlyWhenNotOpen) {
    seedRows({row("a", 1000), row("b", 2000), row("g", 3000, 1)});
    auto& c = start();
    const QString me = QString::number(account.userId);
    // Message times build on the test clock so that they are newer than the small seeded times,
    // and a pushed message moves its conversation up.
    const qint64 t = clock.nowMs();
    // The message id is made from the text, so two pushes need different texts to be different
    // messages. The sender name carries blanks on both sides to show that the list trims it.
    auto push = [&](const QString& conv, const QString& text, qint64 at, QVariant mentions = {}, qint64 seq = 1) {
        QVariantMap data{{"id", "m-" + text}, {"conversationId", conv}, {"senderId", QString::number(peer.userId)},
                         {"content", text},   {"contentType", 0},       {"createdAt", at},
                         {"seqId", seq},      {"senderName", " Pat "}};
        // The key is left out entirely when no mentions are given, which is how a plain message
        // looks.
        if (mentions.isValid()) data.insert("mentions", mentions);
        realtime->pushEvent(account.userId, {{"type", "new_message"}, {"data", data}});
    };

    push("a", "to-a", t + 10);
    ASSERT_TRUE(waitUntil([&] { return listed("a").lastMessageContent == "to-a"; }));
    // The oldest conversation, a, goes to the top; g at 3000 and b at 2000 keep their order below
    // it.
    EXPECT_EQ(listedIds(), (QStringList{"a", "g", "b"}));
    EXPECT_EQ(listed("a").unreadCount, 1);
    // The list changes first and the row is written afterwards, so the stored count is polled.
    ASSERT_TRUE(waitUntil([&] { return storedRow("a").value("unread_count").toInt() == 1; }));

    // From here b is the open conversation: its next message still changes the preview and the
    // order, but its unread count stays at 0.
    client->setActiveConversationId(QString("b"));
    push("b", "to-open-b", t + 20);
    ASSERT_TRUE(waitUntil([&] { return listed("b").lastMessageContent == "to-open-b"; }));
    EXPECT_EQ(listedIds().first(), "b");
    EXPECT_EQ(listed("b").unreadCount, 0);

    // A mention of "all" counts as one of the user, and the message's seq id, 7, is what gets
    // recorded.
    push("g", "hello all", t + 30, QVariantList{"all"}, 7);
    ASSERT_TRUE(waitUntil([&] { return listed("g").lastMessageContent == "hello all"; }));
    EXPECT_TRUE(listed("g").hasMentions());
    EXPECT_EQ(listed("g").firstMentionedSeqId(), 7);
    EXPECT_EQ(listed("g").lastMessageSenderName, "Pat");
    // The recorded seq ids are stored as JSON text, here a list of one.
    ASSERT_TRUE(waitUntil([&] { return storedRow("g").value("mentioned_seq_ids").toString() == "[7]"; }));

    // The same seq id again is kept once; a seq of 0 adds nothing; someone
    // else's mention is not the user's.
    push("g", "again", t + 40, QVariantList{"all"}, 7);
    push("g", "zero", t + 50, QVariantList{me}, 0);
    push("g", "other", t + 60, QVariantList{"424242"}, 9);
    // The last of the three pushes is awaited, so the two before it have been handled when the
    // counts are checked.
    ASSERT_TRUE(waitUntil([&] { return listed("g").lastMessageContent == "other"; }));
    EXPECT_EQ(listed("g").mentionedSeqIds.value_or(QVariantList()).size(), 1);
    // Unread counts messages, not mentions: "hello all", "again", "zero" and "other" make 4,
    // although just one seq id was kept.
    EXPECT_EQ(listed("g").unreadCount, 4);
    (void)c;
}

// The frame gives a group name but no type, and the inserted item still has to come out as type 1.
// It starts with one unread message, goes to the top by its time, and gets a row of its own in the
// table.
TEST_F(ChatListFixture, AMessageForAnUnknownConversationInsertsIt) {
    seedRows({row("a", 1000)});
    start();
    realtime->pushEvent(account.userId, {{"type", "new_message"},
                                         {"data", QVariantMap{{"conversationId", "newg"},
                                                              {"senderId", QString::number(peer.userId)},
                                                              {"content", "first"},
                                                              {"createdAt", clock.nowMs()},
                                                              {"seqId", 1},
                                                              {"groupName", "Team"}}}});
    ASSERT_TRUE(waitUntil([&] { return indexOfConversation(controller->chats(), "newg") >= 0; }));
    const Conversation g = listed("newg");
    EXPECT_EQ(g.type, 1);
    EXPECT_EQ(g.groupName, "Team");
    EXPECT_EQ(g.unreadCount, 1);
    EXPECT_EQ(listedIds().first(), "newg");
    ASSERT_TRUE(waitUntil([&] { return storedRow("newg").value("group_name").toString() == "Team"; }));
}

// Live messages that arrive while a reload from the store is on its way
// stay in the list: the reload read its rows before them, and its rows
// must not bring back the older preview, order and unread count. That
// holds for a listed conversation and for one the message inserts.
TEST_F(ChatListFixture, AReloadThatReadItsRowsBeforeLiveMessagesKeepsThem) {
    seedRows({row("a", 1000), row("b", 2000)});
    ReloadGate gate;
    ChatListParts d = deps();
    auto held = std::make_shared<FakeChatListStore>(d.store);
    // The capture copies the real store's pointer before the next line replaces d.store with the
    // fake. Reading d.store inside the closure would lead back to the fake itself.
    held->items = [read = d.store, gate = &gate] { return heldRead(read->loadListItems(), gate); };
    d.store = held;
    auto& c = start(std::move(d));
    seedRows({row("n", 500)});  // in the store, not yet in the list

    gate.holding = true;
    auto reload = c.loadLocalConversations();
    // From here the reload has its rows in hand: a with "hi a" at 1000 and n with "hi n" at 500,
    // neither of them with a message.
    ASSERT_TRUE(waitUntil([&] { return gate.held == 1; }));
    const qint64 t = clock.nowMs();
    // Covers both cases at once: a is in the list already, while n is known to the table alone and
    // is put in the list by its message.
    for (const char* conv : {"a", "n"}) {
        realtime->pushEvent(account.userId, {{"type", "new_message"},
                                             {"data", QVariantMap{{"id", QStringLiteral("m-%1").arg(conv)},
                                                                  {"conversationId", conv},
                                                                  {"senderId", QString::number(peer.userId)},
                                                                  {"content", QStringLiteral("late %1").arg(conv)},
                                                                  {"createdAt", t + 10},
                                                                  {"seqId", 1}}}});
    }
    // Both messages must be on screen while the read is still held. Released earlier, the reload
    // could finish before them and there would be nothing to overwrite.
    ASSERT_TRUE(waitUntil(
        [&] { return listed("a").lastMessageContent == "late a" && listed("n").lastMessageContent == "late n"; }));
    gate.release();
    runTask(std::move(reload));

    for (const char* conv : {"a", "n"}) {
        EXPECT_EQ(listed(conv).lastMessageContent.value_or(QString()), QStringLiteral("late %1").arg(conv)) << conv;
        EXPECT_EQ(listed(conv).unreadCount, 1) << conv;
    }
    // Both a and n now have the time t + 10, so b at 2000 is last. With its old 500, n would be
    // last instead.
    EXPECT_EQ(listedIds().last(), "b");
    // A later reload, with nothing in between, reads the same from the store.
    gate.holding = false;
    runTask(c.loadLocalConversations());
    EXPECT_EQ(listed("a").lastMessageContent.value_or(QString()), "late a");
    EXPECT_EQ(listed("n").unreadCount, 1);
}

TEST_F(ChatListFixture, HistoryPagesAndDeletionsChangeThePreview) {
    seedRows({row("a", 5000), row("b", 6000)});
    auto& c = start();
    // An older page leaves the preview.
    c.applyHistoryPageToConversation({QVariantMap{{"conversationId", "a"}, {"content", "old"}, {"createdAt", 10}}},
                                     "a");
    // The page's message is from 10 and the shown one from 5000, so the preview stays as seeded.
    EXPECT_EQ(listed("a").lastMessageContent.value_or(QString()), "hi a");
    // Equal times: the larger seq wins; a recalled newest shows the recall text.
    c.applyHistoryPageToConversation(
        {QVariantMap{{"content", "x"}, {"createdAt", 7000}, {"seqId", 3}},
         QVariantMap{{"content", "y"}, {"createdAt", 7000}, {"seqId", 4}, {"isRecalled", 1}}},
        "a");
    // The page at 7000 beats the shown 5000. Within it both times are equal, so seq 4 wins over 3,
    // and as that message is recalled its content "y" is not shown.
    EXPECT_EQ(listed("a").lastMessageContent.value_or(QString()), "[消息已撤回]");
    // The page also raised the time: a at 7000 passes b at 6000.
    EXPECT_EQ(listedIds().first(), "a");
    // No createdAt: the preview changes, the time stays.
    c.applyHistoryPageToConversation({QVariantMap{{"content", "timeless"}}}, "a");
    EXPECT_EQ(listed("a").lastMessageContent.value_or(QString()), "timeless");
    EXPECT_EQ(listed("a").sortTime(), 7000);

    // The test has put no message of a in the table, so nothing is left to take the preview's
    // place and it becomes empty. The conversation keeps its place above b.
    c.onMessageDeleted({{"conversationId", "a"}});
    EXPECT_EQ(listed("a").lastMessageContent.value_or(QString()), "");
    EXPECT_EQ(listedIds().first(), "a");
    ASSERT_TRUE(waitUntil([&] { return storedRow("a").value("last_message_content").toString().isEmpty(); }));
}

// Reloads asked for while one runs wait for one more read, which starts
// after it and serves them all: the running read may have read the table
// before their change, and a read each would read the same table again.
TEST_F(ChatListFixture, ReloadsAskedForDuringAReadShareOneReadAfterIt) {
    seedRows({row("a", 1000)});
    ReloadGate gate;
    ChatListParts d = deps();
    auto held = std::make_shared<FakeChatListStore>(d.store);
    // As in the held reload above, the real store is captured before it is replaced, so the gate
    // wraps the real read.
    held->items = [read = d.store, gate = &gate] { return heldRead(read->loadListItems(), gate); };
    d.store = held;
    auto& c = start(std::move(d));
    // The baseline after the start's own reads; the counts below are relative to it.
    const int reads = c.localReads();

    gate.holding = true;
    auto running = c.loadLocalConversations();
    ASSERT_TRUE(waitUntil([&] { return gate.held == 1; }));
    seedRows({row("z", 9000)});  // after the running read read its rows
    auto second = c.loadLocalConversations();
    auto third = c.loadLocalConversations();
    // Of the three reloads one has begun to read. The other two wait for it and have not touched
    // the store.
    EXPECT_EQ(c.localReads(), reads + 1);
    // Opened before the release, because the follow-up read goes through the same gate. Were it
    // still holding, that read would stop there with nothing left to release it.
    gate.holding = false;
    gate.release();
    runTask(std::move(second));
    // The callers' read came after their change.
    EXPECT_EQ(listedIds().first(), "z");
    runTask(std::move(third));
    runTask(std::move(running));
    // One read for the running reload and one shared by the second and third, which makes two and
    // not three.
    EXPECT_EQ(c.localReads(), reads + 2);

    // A reload asked for after the reads ended reads again.
    runTask(c.loadLocalConversations());
    EXPECT_EQ(c.localReads(), reads + 3);
}

TEST_F(ChatListFixture, HistoryPagesReadTheTableAgainOnlyWhenTheRecountRaisedACount) {
    seedRows({row("a", 5000), row("b", 4000)});
    auto& c = start();
    const int reads = c.localReads();
    // Plays the arrival of one history message: stores it, asks for a recount, moves the clock
    // past the debounce and waits until the controller is idle. The message is dated 1, older than
    // both rows, so a change in the list can come from the count alone.
    const auto pageOf = [&](const QString& conv, const QString& sender) {
        runTask(db->messages().upsertMessages({QVariantMap{{"id", conv + "1"},
                                                           {"conversationId", conv},
                                                           {"seqId", 1},
                                                           {"senderId", sender},
                                                           {"content", "p"},
                                                           {"createdAt", 1}}}));
        c.scheduleUnreadReconcile();
        // The recount waits on the test clock, so without this step the debounce would not run
        // out.
        clock.advance(ChatListController::kReconcileDebounceMs);
        EXPECT_TRUE(waitUntil([&] { return c.tasksInFlight() == 0; }));
    };
    // The user's own messages: nothing to count, nothing to read again.
    pageOf("a", QString::number(account.userId));
    // The recount found nothing to raise, so the table was not read again.
    EXPECT_EQ(c.localReads(), reads);
    EXPECT_EQ(listed("a").unreadCount, 0);
    // The peer's: the raised count is read back into the list.
    pageOf("b", QString::number(peer.userId));
    // Exactly one read more, which carries the new count of 1 into the list.
    EXPECT_EQ(c.localReads(), reads + 1);
    EXPECT_EQ(listed("b").unreadCount, 1);
}

// A group's preview names the sender the way the stored rows do (here by
// the group nickname), live and after a reload alike.
TEST_F(ChatListFixture, AGroupPreviewNamesItsSenderAliveAsAfterAReload) {
    seedRows({row("g", 1000, 1)});
    // The member has both a display name and a group nickname. The frame below says "Wang", so
    // showing the nickname proves that the name was looked up and not taken from the frame.
    runTask(db->groupFriends().saveGroupMembers(
        "g", {QVariantMap{{"userId", "77"}, {"displayName", "Wang"}, {"myNickname", "小王"}}}));
    auto& c = start();
    const QVariantMap message{{"id", "gm1"},          {"conversationId", "g"}, {"seqId", 1},       {"senderId", "77"},
                              {"senderName", "Wang"}, {"content", "大家好"},   {"createdAt", 5000}};
    // Given to the controller directly, which bypasses the client. The message is therefore stored
    // by hand on the next line, so that the reload finds it.
    c.onWsEvent({{"type", "new_message"}, {"data", message}});
    runTask(db->messages().upsertMessages({message}));  // as the client stores it
    ASSERT_TRUE(waitUntil([&] { return listed("g").lastMessageSenderName == u"小王"; }))
        << listed("g").lastMessageSenderName.toStdString();
    // The row's write has to be finished before the reload, or the second half would test the
    // timing and not the stored name.
    ASSERT_TRUE(waitUntil([&] { return c.tasksInFlight() == 0; }));
    runTask(c.loadLocalConversations());
    EXPECT_EQ(listed("g").lastMessageSenderName, QStringLiteral("小王"));
    EXPECT_EQ(listed("g").lastMessageContent.value_or(QString()), QStringLiteral("大家好"));
}

TEST_F(ChatListFixture, ARecallShowsThePreviewTheStoreHolds) {
    seedRows({row("a", 1000)});
    runTask(db->messages().upsertMessages({QVariantMap{{"id", "m1"},
                                                       {"conversationId", "a"},
                                                       {"seqId", 1},
                                                       {"senderId", QString::number(peer.userId)},
                                                       {"content", "secret"},
                                                       {"contentType", 0},
                                                       {"createdAt", 1000}}}));
    start();
    // The frame names the message alone, so its conversation has to be found through the stored
    // message.
    realtime->pushEvent(account.userId, {{"type", "message_recalled"}, {"data", QVariantMap{{"messageId", "m1"}}}});
    // Asks the store anew at each poll, so the list is held to what the store gives and not to a
    // fixed text. A conversation without a message yields an empty value.
    const auto expected = [&] {
        return runTask(db->messages().getLatestMessagePreview("a")).value_or(QVariantMap()).value("display_content");
    };
    // The store is awaited first. Until it has taken the recall it still answers "secret", and
    // comparing the list with that would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return expected().toString() != "secret"; }));
    ASSERT_TRUE(waitUntil([&] { return listed("a").lastMessageContent.value_or(QString()) == expected().toString(); }));
    EXPECT_NE(listed("a").lastMessageContent.value_or(QString()), "secret");
}

// The newest message of a conversation deleted or recalled: the list shows
// what the stored row shows, so a restart (a new controller reading the
// table) shows the same: the recall text, or the message before it.
TEST_F(ChatListFixture, ADeletedOrRecalledNewestShowsTheSameAfterARestart) {
    // One conversation per case: the frame that removes its newest message, then the preview and
    // sort time expected afterwards. A recall keeps the message's place, so the time stays 2000; a
    // deletion falls back to the first message and its 1000.
    struct Case {
        const char* conv;
        QVariantMap event;  // the frame the server sends
        const char* shown;
        qint64 time;
    };
    const QList<Case> cases = {
        {"r", {{"type", "message_recalled"}, {"data", QVariantMap{{"messageId", "r-2"}}}}, "[消息已撤回]", 2000},
        {"d",
         {{"type", "message_deleted"}, {"data", QVariantMap{{"conversationId", "d"}, {"messageId", "d-2"}}}},
         "first",
         1000},
        // The user's own deletion names only the message.
        {"o", {{"type", "message_delete_success"}, {"messageId", "o-2"}}, "first", 1000},
    };
    QVariantList rows;
    QVariantList messages;
    const QString sender = QString::number(peer.userId);
    // Gives each conversation two messages, "first" at 1000 and "second" at 2000, with ids ending
    // in -1 and -2. The events above refer to the -2 ones.
    for (const Case& k : cases) {
        const QString conv = QString::fromLatin1(k.conv);
        QVariantMap r = row(conv, 2000);
        r.insert("lastMessageContent", "second");  // as the list wrote it when the message came
        rows.append(r);
        messages.append(QVariantMap{{"id", conv + "-1"},
                                    {"conversationId", conv},
                                    {"seqId", 1},
                                    {"senderId", sender},
                                    {"content", "first"},
                                    {"createdAt", 1000}});
        messages.append(QVariantMap{{"id", conv + "-2"},
                                    {"conversationId", conv},
                                    {"seqId", 2},
                                    {"senderId", sender},
                                    {"content", "second"},
                                    {"createdAt", 2000}});
    }
    seedRows(rows);
    runTask(db->messages().upsertMessages(messages));
    auto& c = start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.conv);
        // Checks the starting point, so that a preview which was wrong from the beginning is not
        // taken for the effect of the event.
        ASSERT_EQ(listed(k.conv).lastMessageContent.value_or(QString()), "second");
        realtime->pushEvent(account.userId, k.event);
        ASSERT_TRUE(waitUntil([&] { return listed(k.conv).lastMessageContent == k.shown; }));
        // The time has to follow the preview. If it stayed at 2000 after a deletion, the list and
        // a later read of the table would order the conversation differently.
        EXPECT_EQ(listed(k.conv).sortTime(), k.time);
    }
    // The controller and the client both write to the database in the background. Both must be
    // done before a new controller reads the table, or it may see a half-updated row.
    ASSERT_TRUE(waitUntil([&] { return c.tasksInFlight() == 0 && client->pendingPersistence() == 0; }));
    const std::unique_ptr<ChatListController> restarted = deps().make();
    runTask(restarted->loadLocalConversations());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.conv);
        const Conversation after = restarted->chats()[indexOfConversation(restarted->chats(), k.conv)];
        // Compares the whole item and not just preview and time, so a field that is right on
        // screen but was not stored is caught too.
        EXPECT_EQ(after, listed(k.conv));
    }
}

// What the table holds for a conversation is the item the list statement
// made when it still looked up the newest message per row (the statement
// below), key for key, on rows that take each branch of that lookup.
TEST_F(ChatListFixture, AStoredRowReadsAsTheItemTheNewestMessageLookupMade) {
    QVariantMap full = row("full", 5000, 1, true);
    full.insert("groupRemark", "mine");
    full.insert("muted", true);
    full.insert("memberCount", 12);
    full.insert("announcement", "rules");
    full.insert("draft", "half");
    full.insert("unreadCount", 4);
    full.insert("peerRemark", "pal");
    // Has a content type in its row and no message, so the stored type has to come through
    // unchanged.
    QVariantMap typed = row("typed", 800);
    typed.insert("lastMessageContentType", 3);
    seedRows({full, row("older", 1000), row("newer", 9000), row("recalled", 100), row("bare", 50), typed,
              row("quiet", 700, 1), row("friendly", 600, 1), QVariantMap{{"id", "nulls"}, {"type", 0}}});
    const QString sender = QString::number(peer.userId);
    auto message = [&](const char* id, const char* conv, qint64 seq, const char* content, qint64 at,
                       const QString& from, int type = 0) {
        return QVariantMap{{"id", id},           {"conversationId", conv}, {"seqId", seq},   {"senderId", from},
                           {"content", content}, {"contentType", type},    {"createdAt", at}};
    };
    QVariantMap recalled = message("m3", "recalled", 1, "gone", 200, sender);
    recalled.insert("isRecalled", true);
    // The newest message is the one with the highest seq id: full has seq 3 and 2, and m4 with 3
    // counts. The senders take the branches of the name: a group member in full, a stranger in
    // quiet and a friend in friendly.
    runTask(db->messages().upsertMessages(
        {message("m1", "older", 1, "local", 2000, sender, 2), message("m2", "newer", 1, "stale", 10, sender, 1),
         recalled, message("m4", "full", 3, "from a member", 6000, sender),
         message("m5", "full", 2, "earlier", 5500, sender), message("m6", "quiet", 1, "nobody knows me", 900, "77"),
         message("m7", "friendly", 1, "a friend", 650, "78")}));
    // Names are saved after the messages that need them, so a stored row must also pick up a name
    // that comes in later. The nickname goes before the display name, which makes it "Nick" for
    // full.
    runTask(db->groupFriends().saveGroupMembers(
        "full", {QVariantMap{{"userId", sender}, {"displayName", "Member"}, {"myNickname", "Nick"}}}));
    runTask(db->groupFriends().replaceFriends({QVariantMap{{"userId", "78"}, {"displayName", "Pal"}}},
                                              GroupFriendDao::StillCurrentTest([] { return true; })));
    runTask(db->conversations().updateConversation("bare", {{"searchable", 0}, {"history_visible", 0}}));
    runTask(db->conversations().updateConversation("odd", {{"unread_count", "many"},
                                                           {"muted", "yes"},
                                                           {"announcement_read", 1.5},
                                                           {"type", 0.5},
                                                           {"peer_user_name", 77},
                                                           {"draft", ""},
                                                           {"server_max_seq_id", "x"}}));

    // Takes for each conversation its undeleted message with the highest seq id, which wins if it
    // is at least as new as the stored time. For older, 2000 >= 1000 gives "local"; for newer, 10
    // < 9000 keeps "hi newer"; bare has no message, so 0 < 50 keeps its row. A missing time counts
    // as 0, so nulls takes the empty message side and stays null. Only groups get a sender name,
    // which is empty when nobody matches.
    const QString lookup = QStringLiteral(
        "SELECT c.*, "
        "CASE WHEN COALESCE(m.created_at, 0) >= COALESCE(c.last_message_time, 0) THEN (CASE WHEN m.is_recalled = 1 "
        "THEN '[消息已撤回]' ELSE m.content END) ELSE c.last_message_content END AS last_message_content, "
        "CASE WHEN COALESCE(m.created_at, 0) >= COALESCE(c.last_message_time, 0) THEN (CASE WHEN m.is_recalled = 1 "
        "THEN 0 ELSE m.content_type END) ELSE c.last_message_content_type END AS last_message_content_type, "
        "MAX(COALESCE(c.last_message_time, 0), COALESCE(m.created_at, 0)) AS last_message_time, "
        "CASE WHEN c.type = 1 AND COALESCE(m.created_at, 0) >= COALESCE(c.last_message_time, 0) THEN "
        "COALESCE(f.display_name, gm.my_nickname, gm.display_name, '') ELSE NULL END AS last_message_sender_name "
        "FROM conversations c LEFT JOIN messages m ON m.rowid = (SELECT m1.rowid FROM messages m1 WHERE "
        "m1.conversation_id = c.id AND m1.is_deleted = 0 ORDER BY m1.seq_id DESC LIMIT 1) "
        "LEFT JOIN friends f ON c.type = 1 AND f.user_id = m.sender_id "
        "LEFT JOIN group_members gm ON c.type = 1 AND gm.conv_id = c.id AND gm.user_id = m.sender_id");
    auto handle = runTask(db->getDatabase());
    const QVariantList looked = runTask(handle->run([lookup](db::SqliteConnection& sql) { return sql.query(lookup); }));
    // The number of seeded rows. The joins must give one row for each conversation, neither
    // dropping one without a message nor doubling one.
    ASSERT_EQ(looked.size(), 9);
    for (const QVariant& r : looked) {
        // Both sides go through the same conversion, so a difference can come from the rows alone.
        const QVariantMap expected = conversationMapOfRow(r.toMap());
        const QString id = expected.value("id").toString();
        SCOPED_TRACE(id.toStdString());
        const QVariantMap read = conversationMapOfRow(storedRow(id));
        EXPECT_EQ(read, expected);
        // Equality would also hold if a key were missing from both maps. The fixed count catches
        // that, and has to be changed when a conversation gains or loses a key.
        EXPECT_EQ(read.size(), 43);
    }
}

// On success the deletion clears everything local: the item, its row, its messages and the active
// conversation if it was the one deleted. On failure the item is back in its sorted place and its
// row is still stored.
TEST_F(ChatListFixture, DeletionRemovesRowsOnSuccessAndRestoresTheItemOnFailure) {
    seedRows({row("a", 5000), row("b", 4000), row("c", 3000), row("d", 2000), row("e", 1000)});
    runTask(db->messages().upsertMessages({QVariantMap{
        {"id", "m1"}, {"conversationId", "a"}, {"seqId", 1}, {"senderId", "1"}, {"content", "x"}, {"createdAt", 1}}}));
    auto& c = start();
    client->setActiveConversationId(QString("a"));
    EXPECT_TRUE(runTask(c.deleteConversation("a")));
    EXPECT_EQ(deleteCalls, QStringList{"a"});
    EXPECT_FALSE(client->activeConversationId().has_value());
    EXPECT_TRUE(storedRow("a").isEmpty());
    EXPECT_FALSE(runTask(db->messages().getLatestMessagePreview("a")).has_value());

    // Success needs the boolean true. An explicit refusal, the text "true" and an answer without
    // the key all count as failure.
    const QList<QVariantMap> refusals{
        {{"success", false}, {"message", "服务器错误 500"}, {"statusCode", 500}},
        {{"success", "true"}},  // not a boolean: not a success
        {},
    };
    // The same conversation serves for each refusal, which works just because the one before left
    // it in the list and in the table.
    for (const QVariantMap& refusal : refusals) {
        deleteAnswer = refusal;
        EXPECT_FALSE(runTask(c.deleteConversation("e")));
        EXPECT_EQ(listedIds(), (QStringList{"b", "c", "d", "e"}));
        EXPECT_FALSE(storedRow("e").isEmpty());
    }
}

TEST_F(ChatListFixture, AServerThrowDuringDeletionCountsAsFailure) {
    seedRows({row("a", 5000), row("b", 4000)});
    auto d = deps();
    // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
    // exception is then kept in the task and comes out where the controller awaits it, as a failed
    // reply would, and not at the call itself.
    d.deletion = std::make_shared<FakeConversationDeletion>([](QString) -> QCoro::Task<QVariantMap> {
        throw std::runtime_error("broken reply");
        co_return QVariantMap();
    });
    auto& c = start(std::move(d));
    EXPECT_FALSE(runTask(c.deleteConversation("b")));
    EXPECT_EQ(listedIds(), (QStringList{"a", "b"}));
}

TEST_F(ChatListFixture, AGroupTheUserLeftIsDroppedWithoutServerCallAndNotBroughtBack) {
    seedRows({row("g", 5000, 1), row("h", 4000, 1), row("a", 3000)});
    // A deletion waiting on the server while the server says the user left.
    auto d = deps();
    // Records the call, waits one second of test time and then refuses. That leaves room for the
    // server's own news about the group to arrive in between.
    d.deletion = std::make_shared<FakeConversationDeletion>([this](QString id) -> QCoro::Task<QVariantMap> {
        deleteCalls.append(id);
        auto pause = Clock::instance().sleep(1000);
        co_await std::move(pause);
        co_return QVariantMap{{"success", false}, {"message", "refused"}};
    });
    auto& c = start(std::move(d));
    realtime->pushEvent(account.userId, {{"type", "group_quit_success"}, {"conversationId", "g"}});
    ASSERT_TRUE(waitUntil([&] { return indexOfConversation(c.chats(), "g") < 0; }));
    ASSERT_TRUE(waitUntil([&] { return storedRow("g").isEmpty(); }));
    // The server already knows that the user left g, so clearing it locally must not ask for a
    // deletion.
    EXPECT_TRUE(deleteCalls.isEmpty());

    // Runs up to the fake's pause and stays there, so the frame below meets a deletion that has
    // not been answered.
    auto pending = c.deleteConversation("h");
    // The second way to learn of it: a member left, and the user id is the account's own.
    realtime->pushEvent(account.userId,
                        {{"type", "group_member_left"},
                         {"data", QVariantMap{{"conversationId", "h"}, {"userId", QString::number(account.userId)}}}});
    ASSERT_TRUE(waitUntil([&] { return storedRow("h").isEmpty(); }));
    // Lets the refusal through. On its own it would restore h, as in the refusal test above, but
    // the group has been left meanwhile and must stay away.
    clock.advance(1000);
    EXPECT_FALSE(runTask(std::move(pending)));
    EXPECT_EQ(listedIds(), QStringList{"a"});
    // A later list answer within the removal window does not bring it back.
    runTask(c.onConversationListResponse(
        {{"type", "v3_conversation_list_response"}, {"data", QVariantList{row("h", 9000, 1)}}}));
    EXPECT_EQ(listedIds(), QStringList{"a"});
}

TEST_F(ChatListFixture, ADeletionOrALeftGroupStillClearsTheStoreWhenThePageClosesMeanwhile) {
    seedRows({row("g", 5000, 1), row("a", 4000), row("b", 3000)});
    runTask(db->messages().upsertMessages({QVariantMap{
        {"id", "m1"}, {"conversationId", "a"}, {"seqId", 1}, {"senderId", "1"}, {"content", "x"}, {"createdAt", 1}}}));
    auto d = deps();
    d.deletion = std::make_shared<FakeConversationDeletion>([this](QString id) -> QCoro::Task<QVariantMap> {
        // The closure goes with the controller while this waits; the frame
        // keeps its own copy of the fixture's address.
        auto* fixture = this;
        fixture->deleteCalls.append(id);
        auto pause = Clock::instance().sleep(1000);
        co_await std::move(pause);
        co_return test::copied(fixture->deleteAnswer);
    });
    // The removal registry's write is the left group's first wait.
    bool marking = false;
    // Wraps the store the parts came with and replaces the marking step; the flag is captured by
    // reference, so the test sees it change.
    auto store = std::make_shared<FakeChatListStore>(d.store);
    store->marking = [&marking](QString) -> QCoro::Task<void> {
        marking = true;
        auto pause = Clock::instance().sleep(1000);
        co_await std::move(pause);
    };
    d.store = store;
    start(std::move(d));
    auto pending = controller->deleteConversation("a");
    realtime->pushEvent(account.userId, {{"type", "group_quit_success"}, {"conversationId", "g"}});
    ASSERT_TRUE(waitUntil([&] { return marking; }));
    // Destroys the controller while the deletion waits for its answer and the left group for its
    // mark. What follows has to work without the controller and still finish the clearing.
    controller.reset();  // the page is gone while both wait
    clock.advance(1000);
    // False is about the missing page and not about the deletion, whose row and messages are gone
    // below.
    EXPECT_FALSE(runTask(std::move(pending)));  // nobody is left to tell
    EXPECT_TRUE(waitUntil([&] { return storedRow("a").isEmpty() && storedRow("g").isEmpty(); }));
    EXPECT_FALSE(runTask(db->messages().getLatestMessagePreview("a")).has_value());
    // An unrelated row is still there, so the clearing was limited to the two conversations.
    EXPECT_FALSE(storedRow("b").isEmpty());
}

TEST_F(ChatListFixture, PinAndMuteReachServerAndStoreAndARefusalRestoresThem) {
    seedRows({row("p", 100, 0, true), row("a", 5000), row("b", 1000)});
    std::vector<std::pair<QString, QString>> toasts;
    auto& c = start();
    // Known to the server from here on, so it takes their settings.
    for (const char* id : {"p", "a", "b"}) realtime->setConversationMembers(id, {account.userId, peer.userId});
    QObject::connect(&c, &ChatListController::toastRequested,
                     [&](const QString& t, const QString& type) { toasts.emplace_back(t, type); });
    ASSERT_EQ(listedIds(), (QStringList{"p", "a", "b"}));
    // The list changes before the server has answered. Among pinned items time decides again, so b
    // at 1000 goes above p at 100, and a at 5000 comes after both as it is not pinned.
    c.togglePinned("b");
    EXPECT_EQ(listedIds(), (QStringList{"b", "p", "a"}));
    ASSERT_TRUE(waitUntil([&] { return realtime->settingsOf(account.userId, "b").pinned; }));
    EXPECT_EQ(realtime->framesOfType("set_conversation_pin").first().event.value("pinned"), QVariant(true));
    // The choice must reach the table as well as the server. Both happen after the list has
    // changed, so each is polled.
    ASSERT_TRUE(waitUntil([&] { return storedRow("b").value("pinned").toInt() == 1; }));

    c.toggleMuted("a");
    EXPECT_EQ(listedIds(), (QStringList{"b", "p", "a"}));  // muting never moves an item
    ASSERT_TRUE(waitUntil([&] { return storedRow("a").value("muted").toInt() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return realtime->settingsOf(account.userId, "a").muted; }));

    // The server refuses: the item goes back to its place, the row to its value.
    realtime->setRefusedSettings({"a"});
    c.togglePinned("a");
    // The order before the refusal: a is pinned for the moment and, at 5000, the newest of the
    // three.
    EXPECT_EQ(listedIds(), (QStringList{"a", "b", "p"}));
    // The toast marks the arrival of the refusal; the order is checked against the restored list
    // after that.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(listedIds(), (QStringList{"b", "p", "a"}));
    EXPECT_FALSE(listed("a").pinned);
    // Just the refused pin is undone. The mute accepted earlier must survive, so restoring an item
    // to an older copy of itself would fail here.
    EXPECT_TRUE(listed("a").muted);
    ASSERT_TRUE(waitUntil([&] { return storedRow("a").value("pinned").toInt() == 0; }));
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].second, "error");
}

// A burst of messages for one conversation: the list shows every message at
// once, and the row gets the final values in one write, never overtaken by
// a later clear or lost to a reload that reads the row.
TEST_F(ChatListFixture, ABurstForOneConversationIsOneRowWriteWithTheFinalValues) {
    seedRows({row("a", 3000), row("b", 2000), row("c", 1000)});
    auto d = deps();
    std::vector<std::pair<QString, QVariantMap>> writes;  // every row write started, in order
    auto* log = &writes;
    // Taken before the recording store replaces it in the parts, and used both for forwarding and
    // as the fallback.
    const std::shared_ptr<ConversationStore> real = d.conversations.store;
    auto recording = std::make_shared<FakeConversationStore>();
    recording->fallback = real;
    // Logs when the write starts and then forwards it. The log copies the values first, because
    // the call to the real store moves them away.
    recording->update = [log, real](QString id, QVariantMap values) {
        log->emplace_back(id, values);
        return real->updateConversation(std::move(id), std::move(values));
    };
    // Clears take another call than updates, so they are logged under a key of their own, which
    // lets the order of the two be checked.
    recording->unread = [log, real](QString id, qint64 count) {
        log->emplace_back(id, QVariantMap{{"cleared", count}});
        return real->setUnreadCount(std::move(id), count);
    };
    d.conversations.store = recording;
    auto& c = start(std::move(d));
    const qint64 t = clock.nowMs();
    int sent = 0;
    // The numbering runs on through the whole test: message k has the text "burst k", the time t +
    // k and the seq id k + 1. A burst is handed over in one go without returning to the event
    // loop, so its writes have a chance to merge.
    const auto burst = [&](int n) {
        for (int i = 0; i < n; ++i, ++sent) {
            QVariantMap data{{"id", QString("burst-%1").arg(sent)},
                             {"conversationId", "c"},
                             {"senderId", QString::number(peer.userId)},
                             {"content", QString("burst %1").arg(sent)},
                             {"contentType", 0},
                             {"createdAt", t + sent},
                             {"seqId", sent + 1}};
            // Message 10 has seq id 11, which is the mention expected below, in the list and in
            // the row.
            if (sent == 10) data.insert("mentions", QVariantList{"all"});
            c.onWsEvent({{"type", "new_message"}, {"data", data}});
        }
    };
    const auto settled = [&] { return waitUntil([&] { return c.tasksInFlight() == 0; }); };
    const auto writesOf = [&](const QString& id) {
        return std::count_if(writes.begin(), writes.end(), [&](const auto& w) { return w.first == id; });
    };

    // Drops what the start may have written, so that the burst's writes are counted alone.
    writes.clear();
    burst(25);
    EXPECT_EQ(listedIds(), (QStringList{"c", "a", "b"}));
    // The list does not wait for the row: it shows 25 unread, the last text and the first mention
    // before a write has finished.
    EXPECT_EQ(listed("c").unreadCount, 25);
    EXPECT_EQ(listed("c").lastMessageContent.value_or(QString()), "burst 24");
    EXPECT_EQ(listed("c").firstMentionedSeqId(), 11);
    ASSERT_TRUE(settled());
    // One write for 25 messages, and it carries the last values: the count 25 and the time t + 24.
    ASSERT_EQ(writesOf("c"), 1);
    EXPECT_EQ(writes.back().second.value("unread_count").toInt(), 25);
    EXPECT_EQ(writes.back().second.value("last_message_time").toLongLong(), t + 24);
    QVariantMap stored = storedRow("c");
    EXPECT_EQ(stored.value("unread_count").toInt(), 25);
    EXPECT_EQ(stored.value("last_message_content").toString(), "burst 24");
    EXPECT_EQ(stored.value("mentioned_seq_ids").toString(), "[11]");

    // Events that arrive while the row's write runs merge into one more.
    writes.clear();
    burst(1);
    QCoreApplication::processEvents();  // the first write starts
    burst(30);
    ASSERT_TRUE(settled());
    // The first write was under way when the 30 came, so it could not take them in, and they share
    // a second one. The total is 25 + 1 + 30 = 56, with "burst 55" last.
    EXPECT_EQ(writesOf("c"), 2);
    stored = storedRow("c");
    EXPECT_EQ(stored.value("unread_count").toInt(), 56);
    EXPECT_EQ(stored.value("last_message_content").toString(), "burst 55");
    EXPECT_EQ(stored.value("last_message_time").toLongLong(), t + 55);

    // A reload in the same turn reads the burst; a clear after it wins.
    burst(4);
    // The burst is not in the table yet when the reload is asked for. Its values must be written
    // before the rows are read, or the reload would bring back 56 and "burst 55" in place of 60
    // and "burst 59".
    runTask(c.loadLocalConversations());
    EXPECT_EQ(listed("c").lastMessageContent.value_or(QString()), "burst 59");
    EXPECT_EQ(listed("c").unreadCount, 60);
    writes.clear();
    burst(3);
    c.clearUnread("c");
    ASSERT_TRUE(settled());
    // Two writes in this order: the merged one with 63 unread, then the clear to 0. The other way
    // round the row would end at 63 for a conversation the user has read.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].second.value("unread_count").toInt(), 63);
    EXPECT_EQ(writes[1].second.value("cleared").toInt(), 0);
    EXPECT_EQ(storedRow("c").value("unread_count").toInt(), 0);
    // The clear touches the count alone; the last message of the burst is still stored.
    EXPECT_EQ(storedRow("c").value("last_message_content").toString(), "burst 62");
}

TEST_F(ChatListFixture, FallbackListRequestsStopAtThreePerConnection) {
    // The list requests stay unanswered, so the list remains empty and the fallback keeps having a
    // reason to ask.
    realtime->setIgnoredTypes({"v3_conversation_list"});
    ConsoleCapture console;
    auto& c = start(std::nullopt, false);
    while (c.fallbackAttempts() < 3) c.requestFallbackIfEmpty("bootstrap");
    settle();
    const int sent = framesOfType("v3_conversation_list");
    // Two different reasons share the one limit, so neither of them sends a frame.
    c.requestFallbackIfEmpty("bootstrap");
    c.requestFallbackIfEmpty("sync_timeout");
    settle();
    EXPECT_EQ(framesOfType("v3_conversation_list"), sent);
    EXPECT_TRUE(console.contains("[ChatList] sync_timeout fallback → max retries (3) reached"));
    // Counted before the refresh, so the wait below sees a new socket and is not satisfied by the
    // old one.
    const int sockets = realtime->socketsAccepted();
    c.refresh();  // a reconnect allows three more
    EXPECT_EQ(c.fallbackAttempts(), 0);
    ASSERT_TRUE(waitUntil([&] { return realtime->socketsAccepted() > sockets && client->isAuthenticated(); }));
}

TEST_F(ChatListFixture, AnAnsweredListStopsTheFallbackEvenWhenEmpty) {
    auto& c = start();
    // An empty answer is still an answer: the account has no conversations, and asking again would
    // not change that.
    runTask(c.onConversationListResponse({{"type", "v3_conversation_sync_response"}, {"data", QVariantList{}}}));
    EXPECT_FALSE(c.hasMore());  // no "hasMore": paging stops
    // Clears the frames of the start, so the zero below is about the fallback request alone.
    realtime->clearFrames();
    c.requestFallbackIfEmpty("auth_success");
    settle();
    EXPECT_EQ(framesOfType("v3_conversation_list"), 0);
}

// The cursor for the next page is the oldest time in the list. If a page leaves it where it was,
// the same request would bring the same answer for ever, so paging ends even though the server
// says there is more.
TEST_F(ChatListFixture, PagingUsesTheOldestTimeAndStopsWhenTheCursorDoesNotMove) {
    seedRows({row("a", 5000), row("b", 3000)});
    auto& c = start();
    runTask(c.onConversationListResponse({{"type", "v3_conversation_list_response"},
                                          {"data", QVariantList{row("a", 5000), row("b", 3000)}},
                                          {"hasMore", true}}));
    ASSERT_TRUE(c.hasMore());
    realtime->clearFrames();
    c.loadMoreConversations();
    EXPECT_TRUE(c.isLoadingMore());
    c.loadMoreConversations();  // one page at a time
    settle();
    const auto pages = realtime->framesOfType("v3_conversation_list");
    // The two calls gave one request, asking for what lies before 3000, the time of b.
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].event.value("beforeTimestamp").toLongLong(), 3000);
    EXPECT_EQ(pages[0].event.value("limit").toInt(), 20);
    // The page brought nothing older: the next call ends paging instead.
    runTask(c.onConversationListResponse(
        {{"type", "v3_conversation_list_response"}, {"data", QVariantList{}}, {"hasMore", true}}));
    c.loadMoreConversations();
    EXPECT_FALSE(c.hasMore());
    settle();
    // Still the one request from before: the call that ended paging sent nothing.
    EXPECT_EQ(realtime->framesOfType("v3_conversation_list").size(), 1);
}

TEST_F(ChatListFixture, BatchSyncSendsAtMostFiftyRequestsPerConnection) {
    QVariantList rows;
    QVariantList messages;
    // Ten conversations more than the limit, each with a stored message at seq 3, so there would
    // be enough to sync for 60 requests.
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("g%1").arg(i);
        rows.append(row(id, 1000 + i, 1));
        messages.append(QVariantMap{{"id", id + "-m"},
                                    {"conversationId", id},
                                    {"seqId", 3},
                                    {"senderId", "9"},
                                    {"content", "x"},
                                    {"createdAt", 1000 + i}});
    }
    seedRows(rows);
    runTask(db->messages().upsertMessages(messages));
    // The first list answer of the connection starts the batch sync.
    auto& c = start();
    ASSERT_TRUE(waitUntil([&] { return framesOfType("v3_sync") >= 50; }));
    // Further calls on the same connection add nothing, neither a repeat of the first 50 nor the
    // 10 left over.
    c.startBatchSyncOnce();
    c.startBatchSyncOnce();
    settle();
    EXPECT_EQ(framesOfType("v3_sync"), 50);
    // The request starts after the highest seq id stored for its conversation, here 3, so messages
    // already held are not asked for again.
    EXPECT_EQ(realtime->framesOfType("v3_sync").first().event.value("afterSeqId").toLongLong(), 3);
}

// The user's reconnect and a pull to refresh both cut the connection and
// open it again, and the list follows the states it goes through.
TEST_F(ChatListFixture, AReconnectOrARefreshOpensTheConnectionAgainAndTheListFollowsItsStates) {
    auto& c = start();
    EXPECT_EQ(c.connectionStatus(), WsStatus::connected);
    QList<WsStatus> seen;
    QObject::connect(&c, &ChatListController::connectionStatusChanged, &c, [&] { seen.append(c.connectionStatus()); });
    const std::pair<const char*, std::function<void()>> actions[] = {{"reconnect", [&] { c.reconnect(); }},
                                                                     {"refresh", [&] { c.refresh(); }}};
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        seen.clear();
        // A new authentication frame on the server proves that the connection was really opened
        // again, which the status signals alone would not.
        const qsizetype auths = realtime->authFrames().size();
        act();
        ASSERT_TRUE(waitUntil([&] { return realtime->authFrames().size() == auths + 1 && client->isAuthenticated(); }));
        // The end state arrives through its own signal, maybe after the client is authenticated,
        // so it is awaited separately before the states are looked at.
        ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last() == WsStatus::connected; }));
        EXPECT_EQ(seen.first(), WsStatus::disconnected);
        EXPECT_TRUE(seen.contains(WsStatus::connecting));
        // Leaves the connection quiet before the next action, so that late work of this one does
        // not mix with the states recorded there.
        ASSERT_TRUE(waitUntil([&] { return c.tasksInFlight() == 0 && client->pendingPersistence() == 0; }));
    }
}

// The sync state's bounds, with a transport that never answers.
TEST_F(ChatListFixture, SyncStateEndsAtItsTimeouts) {
    QStringList sent;
    auto d = deps();
    d.groups = std::make_shared<NoGroupChannel>();
    // No streams: the fake's own answer none.
    auto transport = std::make_shared<FakeChatTransport>();
    transport->connected = [] { return true; };
    transport->authenticated = [] { return true; };
    transport->json = [&](QString text) { sent.append(text); };
    d.transport = transport;
    int finished = 0;
    controller = d.make();
    // Set before init(), which starts the first sync, so that a call from that one would be
    // counted as well.
    controller->onSyncFinished = [&] { ++finished; };
    controller->init();
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading() && !sent.isEmpty(); }));
    auto& c = *controller;
    EXPECT_TRUE(c.isSyncing());
    // The first bound is 15 seconds: one millisecond before it the state still holds, and the next
    // ends it. Running out this way does not call onSyncFinished, as the zero below shows.
    clock.advance(14'999);
    EXPECT_TRUE(c.isSyncing());
    clock.advance(1);
    EXPECT_FALSE(c.isSyncing());
    EXPECT_EQ(finished, 0);

    c.refresh();
    EXPECT_TRUE(c.isSyncing());
    // A refresh has a longer bound of 20 seconds and, unlike the first load, reports its end
    // through onSyncFinished even though no answer came.
    clock.advance(19'999);
    EXPECT_TRUE(c.isSyncing());
    clock.advance(1);
    EXPECT_FALSE(c.isSyncing());
    EXPECT_EQ(finished, 1);

    // The latest armed bound wins.
    c.loadConversations();
    // Losing the connection ends the sync at once. The return of the connection starts it again
    // with a new bound and with the fallback attempts back at 0.
    c.onWsStatusChanged(WsStatus::disconnected);
    EXPECT_FALSE(c.isSyncing());
    c.onWsStatusChanged(WsStatus::connected);
    EXPECT_TRUE(c.isSyncing());
    EXPECT_EQ(c.fallbackAttempts(), 0);
    // Counted after the reconnect has sent its own requests, so the one frame more is the
    // fallback's.
    const qsizetype before = sent.size();
    clock.advance(15'000);
    // Still empty after the bound: the fallback asks again, with its own bound.
    EXPECT_EQ(sent.size(), before + 1);
    EXPECT_EQ(c.fallbackAttempts(), 1);
    EXPECT_TRUE(c.isSyncing());
    clock.advance(15'000);
    EXPECT_FALSE(c.isSyncing());

    int changes = 0;
    QObject::connect(&c, &ChatListController::isSyncingChanged, [&] { ++changes; });
    // The state is already false, so setting it again must not signal a change.
    c.setSyncing(false);
    EXPECT_EQ(changes, 0);
}

TEST_F(ChatListFixture, ConversationUpdatesMergeByTheirKeyRules) {
    seedRows({row("a", 5000), row("g", 4000, 1)});
    auto& c = start();
    client->setActiveConversationId(QString("a"));
    // One frame with keys that follow different rules. The conversation is open, so the count 5 is
    // dropped; the time 10 is older than 5000 and is ignored; the content is taken all the same;
    // the number 1 turns pinned on but not muteAll.
    c.onConversationUpdated({{"id", "a"},
                             {"unreadCount", 5},
                             {"lastMessageTime", 10},
                             {"lastMessageContent", "new"},
                             {"muteAll", 1},
                             {"pinned", 1}});
    const Conversation a = listed("a");
    EXPECT_EQ(a.unreadCount, 0);
    EXPECT_EQ(a.sortTime(), 5000);
    EXPECT_EQ(a.lastMessageContent.value_or(QString()), "new");
    EXPECT_FALSE(a.muteAll.value_or(false));
    EXPECT_EQ(a.toMap().value("mute_all").toInt(), 0);
    EXPECT_TRUE(a.pinned);

    // A new announcement starts as unread. Once marked read, the same text arriving again must
    // leave it read, or each repeated update would show it anew.
    c.onConversationUpdated({{"id", "g"}, {"announcement", "read me"}});
    EXPECT_FALSE(listed("g").announcementRead);
    c.markAnnouncementRead("g");
    c.onConversationUpdated({{"id", "g"}, {"announcement", "read me"}});
    EXPECT_TRUE(listed("g").announcementRead);

    // Group events carry their fields inside "data", and a changed setting must reach both the
    // item and the map it writes.
    c.onGroupEvent(
        {{"type", "group_settings_updated"}, {"data", QVariantMap{{"conversationId", "g"}, {"joinMode", 2}}}});
    EXPECT_EQ(listed("g").joinMode.value_or(0), 2);
    EXPECT_EQ(listed("g").toMap().value("join_mode").toInt(), 2);

    c.onProfileUpdated({{"userId", "u1"}, {"avatarUrl", "http://x/a.png"}});  // nobody's peer: no change
    EXPECT_TRUE(listed("a").peerUserAvatar.isEmpty());
}

}  // namespace
}  // namespace qv::test

#include "chat_list_controller_test.moc"
#include "support/copied.h"
