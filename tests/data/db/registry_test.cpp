/*
 * Tests two small per-account records kept in the preferences: conversations removed within the
 * last day, and conversations that need a new sync. Both objects ask a callback for the current
 * account, so a test switches user by assigning one string. Time comes from a manual clock, which
 * lets expiry be checked to the millisecond. The last test follows a failed database write from
 * the inbound event to the marker, the console line and the log records.
 */
#include "core/base/clock.h"
#include "data/db/db_test_support.h"
#include "data/db/removed_conversation_registry.h"
#include "data/db/resync_marker_store.h"

namespace qv {
namespace {

using test::DbTest;

class RegistryTest : public DbTest {
protected:
    // Members are built in the order they are declared: the clock has to come before the scope
    // that points to it. The callbacks read the account on each call and keep no copy.
    RegistryTest() : scoped(&clock), registry([this] { return account; }), markers([this] { return account; }) {}

    // Reads the saved text past the registry, and for u1 unless told otherwise, whatever the
    // current account is.
    std::optional<QString> stored(const QString& acc = QStringLiteral("u1")) {
        return PreferencesBackend::instance().getString(RemovedConversationRegistry::keyFor(acc));
    }
    // Writes raw text under the current account, for content the registry itself would not
    // produce.
    void store(const QString& text) {
        PreferencesBackend::instance().setString(RemovedConversationRegistry::keyFor(account), text);
    }
    // Uses a tag instead of the conversation id, since one of the filtered maps has no id at all.
    QStringList ids(const QVariantList& maps) {
        QStringList out;
        for (const QVariant& m : maps) out << m.toMap().value("tag").toString();
        return out;
    }

    ManualClock clock{1'700'000'000'000};
    ScopedClock scoped;
    QString account = QStringLiteral("u1");
    RemovedConversationRegistry registry;
    ResyncMarkerStore markers;
};

TEST_F(RegistryTest, ARemovedConversationStaysRemovedForOneDay) {
    const qint64 t = clock.nowMs();
    run(registry.markRemoved("c1"));
    // What is saved is the moment of expiry, now plus 86,400,000 ms, and not the moment of
    // removal.
    EXPECT_EQ(stored(), std::optional<QString>(QStringLiteral("{\"c1\":%1}").arg(t + 86'400'000)));
    EXPECT_TRUE(run(registry.isRemoved("c1")));
    EXPECT_FALSE(run(registry.isRemoved("")));
    // The end is exclusive: one millisecond before it the conversation is still removed, and at
    // the exact moment it no longer is.
    clock.advance(86'400'000 - 1);
    EXPECT_TRUE(run(registry.isRemoved("c1")));
    clock.advance(1);
    EXPECT_FALSE(run(registry.isRemoved("c1")));
    EXPECT_EQ(stored(), std::nullopt);  // pruned away with its last entry

    run(registry.markRemoved(""));
    // An empty id is ignored, so marking it must not create an entry.
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(RegistryTest, ExpiredEntriesArePrunedAndBadTextReadsEmpty) {
    const qint64 now = clock.nowMs();
    // One entry has 10 ms left and the other ended 10 ms ago; asking about the first is enough to
    // have the second dropped from the saved text.
    store(QStringLiteral("{\"live\":%1,\"dead\":%2}").arg(now + 10).arg(now - 10));
    EXPECT_TRUE(run(registry.isRemoved("live")));
    EXPECT_EQ(stored(), std::optional<QString>(QStringLiteral("{\"live\":%1}").arg(now + 10)));

    // An array in place of an object, a time that is not a number, and text that is not JSON.
    for (const char* bad : {"[\"c1\"]", "{\"c1\":\"soon\"}", "not json"}) {
        SCOPED_TRACE(bad);
        store(QString::fromLatin1(bad));
        EXPECT_FALSE(run(registry.isRemoved("c1")));
        EXPECT_EQ(stored(), std::optional<QString>(QString::fromLatin1(bad)));  // left as it was
    }
    // Marking over an unreadable entry starts a fresh set.
    run(registry.markRemoved("c2"));
    EXPECT_TRUE(run(registry.isRemoved("c2")));
}

TEST_F(RegistryTest, FilterDropsRemovedConversationsOnly) {
    run(registry.markRemoved("gone"));
    // The conversation may be named under id or conversationId. The map tagged c names none and
    // must pass the filter.
    const QVariantList page{
        QVariantMap{{"tag", "a"}, {"id", "keep"}},
        QVariantMap{{"tag", "b"}, {"conversationId", "gone"}},
        QVariantMap{{"tag", "c"}},
        QVariantMap{{"tag", "d"}, {"id", "gone"}},
    };
    EXPECT_EQ(ids(run(registry.filterRemoved(page))), (QStringList{"a", "c"}));
    EXPECT_TRUE(run(registry.filterRemoved({})).isEmpty());
    clock.advance(86'400'000 + 60'000);  // a day and a minute later it is back
    // The same page now passes whole, because the removal of gone has expired.
    EXPECT_EQ(ids(run(registry.filterRemoved(page))), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(RegistryTest, EachAccountHasItsOwnSet) {
    run(registry.markRemoved("c1"));
    account = QStringLiteral("u2");
    EXPECT_FALSE(run(registry.isRemoved("c1")));
    // The filter follows the current account too: c1 is removed for u1 only, so u2 keeps the map.
    EXPECT_EQ(run(registry.filterRemoved({QVariantMap{{"tag", "x"}, {"id", "c1"}}})).size(), 1);
    run(registry.markRemoved("c9"));
    account = QStringLiteral("u1");
    EXPECT_TRUE(run(registry.isRemoved("c1")));
    EXPECT_FALSE(run(registry.isRemoved("c9")));

    // Signed out: nothing is removed and nothing is recorded.
    account.clear();
    EXPECT_FALSE(run(registry.isRemoved("c1")));
    run(registry.markRemoved("c5"));
    EXPECT_EQ(stored(QString()), std::nullopt);
}

TEST_F(RegistryTest, ResyncMarkersAreKeptPerAccountAndStoredOnChange) {
    // Seeds a list saved earlier, with an empty entry that must be dropped on loading.
    PreferencesBackend::instance().setStringList(ResyncMarkerStore::keyFor("u1"), {"old", ""});
    run(markers.markDirty("c1"));
    run(markers.markDirty("c1"));
    run(markers.markDirty(""));
    EXPECT_EQ(run(markers.getDirtyConversationIds()), (QSet<QString>{"old", "c1"}));
    // Marking c1 twice leaves one entry, the empty id is not stored, and c1 precedes old although
    // it was added later.
    EXPECT_EQ(PreferencesBackend::instance().getStringList(ResyncMarkerStore::keyFor("u1")),
              std::optional<QStringList>({"c1", "old"}));
    account = QStringLiteral("u2");
    EXPECT_TRUE(run(markers.getDirtyConversationIds()).isEmpty());

    // A later process finds the stored list.
    account = QStringLiteral("u1");
    // A new object has nothing in memory, so what it returns must come from the saved list.
    ResyncMarkerStore next([this] { return account; });
    EXPECT_EQ(run(next.getDirtyConversationIds()), (QSet<QString>{"old", "c1"}));
}

TEST_F(RegistryTest, AFailedWriteOfAMessageEventMarksItsConversation) {
    struct Case {
        QString type;
        QVariantMap event;
        QString marked;  // empty: nothing marked
    };
    // The id is found in the data map, in the maps of a data list, or at the top level, where c7
    // wins over the one inside data. An event that is not about messages marks nothing even if it
    // names a conversation, and neither does an empty page.
    const Case cases[] = {
        {"new_message", {{"data", QVariantMap{{"conversationId", "c9"}}}}, "c9"},
        {"sync_response", {{"data", QVariantList{QVariantMap{{"convId", "c8"}}}}}, "c8"},
        {"message_sent_ack", {{"conversation_id", "c7"}, {"data", QVariantMap{{"conversationId", "other"}}}}, "c7"},
        {"conversation_updated", {{"conversationId", "c6"}}, ""},
        {"v3_query_messages_response", {{"data", QVariantList{}}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        logs->records.clear();
        console.clear();
        handleInboundPersistFailure(c.type, "disk full", "frame #0", c.event, markers);
        // Waits because the mark may land after the handler has returned. For a case that marks
        // nothing the condition holds at once.
        ASSERT_TRUE(test::waitUntil(
            [&] { return c.marked.isEmpty() || run(markers.getDirtyConversationIds()).contains(c.marked); }));
        EXPECT_EQ(console, QStringList{QStringLiteral("[DB] persist error type=") + c.type + ": disk full\nframe #0"});
        EXPECT_EQ(logs->fieldsOf("persist failed"), (QVariantMap{{"type", c.type}, {"error", "disk full"}}));
        if (c.marked.isEmpty()) {
            EXPECT_EQ(logs->count("resync marker dirty"), 0);
        } else {
            EXPECT_EQ(logs->fieldsOf("resync marker dirty"),
                      (QVariantMap{{"convId", c.marked}, {"cause", "persist_failed"}, {"type", c.type}}));
        }
    }
    // The markers are not cleared between cases, so the set holds the three marked conversations
    // together and nothing from the other two events.
    EXPECT_EQ(run(markers.getDirtyConversationIds()), (QSet<QString>{"c9", "c8", "c7"}));
}

}  // namespace
}  // namespace qv
