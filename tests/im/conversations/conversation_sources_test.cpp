/*
 * Checks the state behind the forward picker, the share-card picker, the saved-groups page and the
 * channels page, which load their rows asynchronously from stored conversations. Some tests read a
 * seeded database and talk to the fixture's server; others use fake tables and transports to
 * decide when an answer arrives or fails. The channels page also listens to events: start() does
 * the first load, later events start more, and tests wait for tasksInFlight() to reach 0 before
 * reading its list.
 */
#include <QJsonDocument>
#include <qcoro/qcorosignal.h>

#include "core/base/debug_console.h"

#include "chat_list_fixture.h"
#include "im/api/connection_groups.h"
#include "im/conversations/conversation_sources.h"
#include "support/fake_chat_transport.h"
#include "support/fake_conversation_store.h"
#include "support/fake_signed_in_user_id.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

// Keeps the order of the rows, so comparisons check sorting too; a row without an id shows up as
// an empty string.
QStringList idsOf(const QVariantList& rows) {
    QStringList out;
    for (const QVariant& r : rows) out << r.toMap().value("id").toString();
    return out;
}

// The list is taken by value so that the coroutine's frame owns it for as long as the task lives.
QCoro::Task<QVariantList> rowsNow(QVariantList rows) { co_return rows; }

// A table whose conversations are rows.
std::shared_ptr<test::FakeConversationStore> tableOf(QVariantList rows) {
    auto table = std::make_shared<test::FakeConversationStore>();
    table->list = [rows] { return rowsNow(rows); };
    return table;
}

// Rows as the conversations table answers them (snake_case columns).
QVariantMap sourceRow(const char* id, int type, const char* peerName = nullptr) {
    QVariantMap r{{"id", id}, {"type", type}};
    if (peerName) r.insert("peer_user_name", QString::fromUtf8(peerName));
    return r;
}

TEST(ForwardTargetPickerTest, ListsEveryConversationButTheSourceAndOfficialAccountsOnceAndFiltersByPeerName) {
    // Of these eight rows four stay: "src" is the source, "chan" has type 2, the second "a" is a
    // duplicate and one row has no id. "t" has no type and is still kept.
    const QVariantList stored{sourceRow("a", 0, "Alice"),       sourceRow("src", 0, "Source"),
                              sourceRow("chan", 2, "News"),     sourceRow("g", 1),
                              sourceRow("a", 0, "Alice again"), QVariantMap{{"type", 0}},
                              sourceRow("b", 0, "Bob"),         QVariantMap{{"id", "t"}, {"peer_user_name", "Tina"}}};
    ForwardTargetPickerState picker("src", tableOf(stored));
    EXPECT_TRUE(picker.loading());
    // Typed before the rows arrive: applied once they do.
    picker.applySearch("  AL ");
    test::runTask(picker.loadConversations());
    EXPECT_FALSE(picker.loading());
    EXPECT_EQ(idsOf(picker.allTargets()), (QStringList{"a", "g", "b", "t"}));
    EXPECT_EQ(picker.allTargets().first().toMap().value("peer_user_name").toString(), "Alice");
    // "  AL " is trimmed and compared without regard to case, so it finds "Alice"; the search
    // narrows the shown list and leaves allTargets() alone.
    EXPECT_EQ(idsOf(picker.shownTargets()), (QStringList{"a"}));
    picker.applySearch("t");
    EXPECT_EQ(idsOf(picker.shownTargets()), (QStringList{"t"}));  // the group has no peer name
    picker.applySearch("");
    EXPECT_EQ(idsOf(picker.shownTargets()), (QStringList{"a", "g", "b", "t"}));
}

// Seeds one private chat, two groups and one channel with times from 300 down to 50, so that the
// expected lists run newest first.
class ConversationSourcesTest : public test::ChatListFixture {
protected:
    void SetUp() override {
        ChatListFixture::SetUp();
        seedRows(
            {QVariantMap{
                 {"id", "d1"}, {"type", 0}, {"peerUserId", "7"}, {"peerUserName", "Ann"}, {"lastMessageTime", 300}},
             QVariantMap{{"id", "g-saved"}, {"type", 1}, {"groupName", "Bravo"}, {"lastMessageTime", 200}},
             QVariantMap{{"id", "g-other"}, {"type", 1}, {"groupName", "Alpha"}, {"lastMessageTime", 100}},
             QVariantMap{{"id", "chan-1"}, {"type", 2}, {"peerUserName", "News"}, {"lastMessageTime", 50}}});
        // The flag is written by a separate update under its column name, while the seeded rows
        // use camelCase keys. One group ends up saved and the other explicitly not.
        runTask(db->conversations().updateConversation("g-saved", {{"saved_to_contacts", 1}}));
        runTask(db->conversations().updateConversation("g-other", {{"saved_to_contacts", 0}}));
    }
};

TEST_F(ConversationSourcesTest, PickersAndTheSavedGroupsPageReadTheStore) {
    ForwardTargetPickerState forward("d1", conversations());
    test::runTask(forward.loadConversations());
    // "d1" is left out as the source and "chan-1" as a channel; the share picker below leaves out
    // neither.
    EXPECT_EQ(idsOf(forward.allTargets()), (QStringList{"g-saved", "g-other"}));

    ShareCardPickerState share(conversations(), std::make_shared<PreferencesUserId>());
    share.attach(std::make_shared<WsChatTransport>(*client));
    test::runTask(share.loadRecentConversations());
    EXPECT_FALSE(share.loading());
    EXPECT_EQ(share.myUserId().value_or(""), QString::number(account.userId));
    EXPECT_EQ(idsOf(share.recentConversations()), (QStringList{"d1", "g-saved", "g-other", "chan-1"}));

    // One choice at a time; tapping it again clears it.
    forward.toggle("g-saved");
    EXPECT_EQ(forward.selectedRow().value("id").toString(), QStringLiteral("g-saved"));
    forward.toggle("g-other");
    EXPECT_EQ(forward.selectedId(), QStringLiteral("g-other"));
    forward.toggle("g-other");
    EXPECT_TRUE(forward.selectedRow().isEmpty());
    // A row without a name gets a fallback text that depends on its type, one for a group and
    // another for a private chat.
    EXPECT_EQ(ForwardTargetPickerState::displayName({{"type", 1}}), QStringLiteral("群聊"));
    EXPECT_EQ(ForwardTargetPickerState::displayName({{"type", 0}}), QStringLiteral("未知会话"));
    EXPECT_EQ(ShareCardPickerState::rowName({{"type", 1}}), QStringLiteral("群聊"));
    EXPECT_EQ(ShareCardPickerState::rowName({{"type", 0}, {"peerUserName", "Ann"}}), QStringLiteral("Ann"));

    // A card shared to a conversation: one message of type 13 with the
    // card's five keys.
    const QVariantMap card{
        {"name", "Bob"}, {"avatarUrl", ""}, {"userId", "42"}, {"username", "bob"}, {"isGroup", false}};
    ASSERT_TRUE(share.shareTo({{"id", "d1"}}, card));
    ASSERT_TRUE(waitUntil([&] { return !realtime->framesOfType("chat_message").isEmpty(); }));
    const QVariantMap sent = realtime->framesOfType("chat_message").first().event;
    EXPECT_EQ(sent.value("conversationId").toString(), QStringLiteral("d1"));
    EXPECT_EQ(sent.value("contentType").toInt(), 13);
    // The content is JSON text inside the frame, so it is parsed before comparing. Key order then
    // does not matter, while an extra or missing key fails.
    EXPECT_EQ(QJsonDocument::fromJson(sent.value("content").toString().toUtf8()).toVariant().toMap(), card);
    ShareCardPickerState unknown(tableOf({}), std::make_shared<test::FakeSignedInUserId>());
    test::runTask(unknown.loadRecentConversations());
    EXPECT_FALSE(unknown.shareTo({{"id", "d1"}}, card));

    // Listed in the message tab, but not saved to contacts: not here.
    SavedGroupsPageState saved(std::make_shared<StoredGroups>(db));
    test::runTask(saved.loadSavedGroups());
    EXPECT_FALSE(saved.loading());
    EXPECT_EQ(idsOf(saved.groups()), (QStringList{"g-saved"}));
}

TEST_F(ConversationSourcesTest, TheChannelsPageReloadsOnListAnswersConversationUpdatesAndAuthentication) {
    QStringList seen;
    QObject ctx;
    const auto transport = std::make_shared<WsChatTransport>(*client);
    // The recorder shares the page's transport and tells the waits below that an event has really
    // arrived. Without it, an event that starts no load could not be told from one still on its
    // way.
    transport->messageEvents(&ctx, [&](QVariantMap e) { seen << e.value("type").toString(); });
    transport->authSuccessSignals(&ctx, [&] { seen << "auth"; });
    ChannelsPageState channels(conversations(), transport);
    channels.start();
    ASSERT_TRUE(waitUntil([&] { return !channels.loading() && channels.tasksInFlight() == 0; }));
    ASSERT_EQ(channels.channels().size(), 1);
    // Compares the whole map: the seeded row has no avatar and no unread count, which come out as
    // a null value and 0.
    EXPECT_EQ(channels.channels().first().toMap(), (QVariantMap{{"id", "chan-1"},
                                                                {"type", 2},
                                                                {"peerUserName", "News"},
                                                                {"peerUserAvatar", QVariant()},
                                                                {"lastMessageTime", 50},
                                                                {"unreadCount", 0}}));

    // An update of a conversation that is no channel reloads too.
    int loads = channels.loadsStarted();
    // The row is added before the event, so the reload for "d1" has to find it in the store; with
    // time 60 against 50 it comes first.
    seedRows({QVariantMap{{"id", "chan-2"}, {"type", 2}, {"peerUserName", "Weather"}, {"lastMessageTime", 60}}});
    realtime->pushEvent(account.userId, {{"type", "conversation_updated"},
                                         {"data", QVariantMap{{"conversationId", "d1"}, {"muted", true}}}});
    ASSERT_TRUE(waitUntil([&] { return seen.contains("conversation_updated") && channels.tasksInFlight() == 0; }));
    EXPECT_EQ(channels.loadsStarted(), loads + 1) << seen.join(",").toStdString();
    EXPECT_EQ(idsOf(channels.channels()), (QStringList{"chan-2", "chan-1"}));

    loads = channels.loadsStarted();
    transport->sendJson(R"({"type":"v3_conversation_list","limit":20})");
    ASSERT_TRUE(waitUntil([&] {
        return seen.contains("v3_conversation_list_response") && channels.tasksInFlight() == 0 &&
               client->pendingPersistence() == 0;
    }));
    EXPECT_GT(channels.loadsStarted(), loads);

    // Other events do not reload.
    loads = channels.loadsStarted();
    realtime->pushEvent(account.userId, {{"type", "message_recalled"}, {"data", QVariantMap{{"messageId", "none"}}}});
    ASSERT_TRUE(waitUntil([&] { return seen.contains("message_recalled"); }));
    EXPECT_EQ(channels.loadsStarted(), loads) << seen.join(",").toStdString();

    // A new authentication after the connection dropped.
    realtime->dropAll();
    ASSERT_TRUE(waitUntil([&] { return client->reconnectPending(); }));
    // The reconnect delay runs on the fixture's clock, so the test moves that forward by the
    // chosen delay and does not sit it out. The optional is dereferenced after reconnectPending()
    // has held.
    clock.advance(*client->lastReconnectDelayMs());
    ASSERT_TRUE(waitAuthenticated(*client));
    ASSERT_TRUE(waitUntil([&] { return !client->authSuccessSignalPending() && channels.loadsStarted() > loads; }));
    ASSERT_TRUE(waitUntil([&] { return channels.tasksInFlight() == 0 && client->pendingPersistence() == 0; }));
}

// The subscriptions one by one, on streams the test drives.
class ChannelStreams : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void arrived(const QVariantMap& e);
    void auth();
};

TEST(ChannelsPageTest, OnlyTheLatestOfOverlappingLoadsSetsTheListAndAFailureEndsLoading) {
    ChannelStreams streams;
    int failures = 0;
    QStringList console;
    // The earlier printer is kept and put back at the end, because this one writes to the local
    // list and would outlive it.
    const auto previous = setDebugConsolePrint([&](const QString& line) { console << line; });

    auto table = std::make_shared<test::FakeConversationStore>();
    auto events = std::make_shared<test::FakeChatTransport>();
    events->messageStream = [&](QObject* ctx, std::function<void(QVariantMap)> f) {
        // Passing ctx as the context makes Qt drop the connection when ctx is destroyed, which
        // lets the page's subscriptions end with it.
        return QObject::connect(&streams, &ChannelStreams::arrived, ctx, [f](const QVariantMap& e) { f(e); });
    };
    events->authSuccessStream = [&](QObject* ctx, std::function<void()> f) {
        return QObject::connect(&streams, &ChannelStreams::auth, ctx, [f] { f(); });
    };
    // Handed out in call order, so the first load gets "old" and the second "new", whatever order
    // they finish in.
    QList<QVariantList> answers{{sourceRow("old", 2)}, {sourceRow("new", 2)}};
    ChannelStreams release;
    table->channels = [&]() -> QCoro::Task<QVariantList> {
        // This lambda is no coroutine, so the exception leaves the call itself before any task
        // exists. It is thrown ahead of takeFirst(), as both answers are used up by the third
        // load.
        if (failures > 0) {
            --failures;
            throw std::runtime_error("database is locked");
        }
        // The inner coroutine takes its gate and rows as parameters and captures nothing: the
        // closure is a temporary that is gone once the call returns, while parameters live in the
        // coroutine's frame.
        return [](ChannelStreams* gate, QVariantList rows) -> QCoro::Task<QVariantList> {
            co_await qCoro(gate, &ChannelStreams::auth);
            co_return rows;
        }(&release, answers.takeFirst());
    };
    {
        ChannelsPageState page(table, events);
        page.start();                                                         // load 1 ("old")
        Q_EMIT streams.arrived({{"type", "v3_conversation_sync_response"}});  // load 2 ("new")
        EXPECT_EQ(page.loadsStarted(), 2);
        Q_EMIT release.auth();  // both answers arrive; the older one is dropped
        ASSERT_TRUE(test::waitUntil([&] { return page.tasksInFlight() == 0; }));
        EXPECT_EQ(idsOf(page.channels()), (QStringList{"new"}));

        failures = 1;
        Q_EMIT streams.auth();
        ASSERT_TRUE(test::waitUntil([&] { return page.tasksInFlight() == 0; }));
        // A failed load counts as started, keeps the earlier list and prints one line; the dropped
        // older load printed nothing.
        EXPECT_EQ(page.loadsStarted(), 3);
        EXPECT_EQ(idsOf(page.channels()), (QStringList{"new"}));
        EXPECT_EQ(console, (QStringList{"[DB] Error loading official accounts: database is locked"}));
    }
    // The page is gone: its subscriptions are too.
    Q_EMIT streams.arrived({{"type", "conversation_updated"}});
    setDebugConsolePrint(previous);
}

TEST(ChannelsPageTest, ATapClearsOnlyACountThereIsAndOpensTheChannelAsAnOfficialChat) {
    ChannelStreams streams;
    QStringList cleared;
    int reads = 0;
    auto table = std::make_shared<test::FakeConversationStore>();
    auto events = std::make_shared<test::FakeChatTransport>();
    events->messageStream = [&](QObject* ctx, std::function<void(QVariantMap)> f) {
        return QObject::connect(&streams, &ChannelStreams::arrived, ctx, [f](const QVariantMap& e) { f(e); });
    };
    events->authSuccessStream = [&](QObject* ctx, std::function<void()> f) {
        return QObject::connect(&streams, &ChannelStreams::auth, ctx, [f] { f(); });
    };
    // Here the lambda is a coroutine itself and uses its captures, which works because the closure
    // is stored in the table and outlives the page's tasks.
    table->channels = [&]() -> QCoro::Task<QVariantList> {
        ++reads;
        co_return QVariantList{sourceRow("c1", 2, "News")};
    };
    table->unread = [&](QString id, qint64) -> QCoro::Task<void> {
        cleared << id;
        co_return;
    };
    ChannelsPageState page(table, events);
    page.start();
    ASSERT_TRUE(test::waitUntil([&] { return page.tasksInFlight() == 0 && !page.loading(); }));

    EXPECT_EQ(
        page.openChannel(
            {{"id", "c1"}, {"peerUserName", "News"}, {"peerUserAvatar", "https://a/n.png"}, {"unreadCount", 3}}),
        (QVariantMap{
            {"id", "c1"}, {"conversationId", "c1"}, {"name", "News"}, {"avatar", "https://a/n.png"}, {"type", 2}}));
    EXPECT_EQ(page.openChannel({{"id", "c2"}, {"unreadCount", 0}}), (QVariantMap{{"id", "c2"},
                                                                                 {"conversationId", "c2"},
                                                                                 {"name", QStringLiteral("未知频道")},
                                                                                 {"avatar", ""},
                                                                                 {"type", 2}}));
    EXPECT_TRUE(page.openChannel({{"unreadCount", 5}}).isEmpty());
    // The count of 3 was cleared; the count of 0 was not, nor was the row without an id despite
    // its 5. There is no wait here, so the clear has to start within openChannel().
    EXPECT_EQ(cleared, (QStringList{"c1"}));

    // Back from a chat opened as a route: the list is read again.
    const int before = reads;
    page.chatRouteClosed();
    ASSERT_TRUE(test::waitUntil([&] { return page.tasksInFlight() == 0; }));
    EXPECT_EQ(reads, before + 1);
}

TEST(ChannelsPageTest, TheBadgeShowsTheCountUpToNinetyNine) {
    // 99 is the last count shown as it is and 100 the first shown as "99+"; 0 and negative counts
    // give an empty text.
    const QList<std::pair<int, QString>> cases{{0, ""}, {-1, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {12345, "99+"}};
    for (const auto& [count, text] : cases) {
        EXPECT_EQ(ChannelsPageState::badgeText(count), text) << count;
    }
}

}  // namespace
}  // namespace qv

#include "conversation_sources_test.moc"
