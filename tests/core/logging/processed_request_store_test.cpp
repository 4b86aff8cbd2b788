/*
 * Tests the memory of handled requests, the shortening of identifiers and the snapshot of local
 * state. The request store keeps a JSON object of ids and mark times under one preference key; the
 * tests plant or read that text directly and move a manual clock to age its entries. A new
 * ProcessedRequestStore stands for a new process, as stored marks are read and pruned when a store
 * loads them. The snapshot test feeds failing sources and looks at what takes the place of the
 * failed parts.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/clock.h"
#include "core/logging/local_state_snapshotter.h"
#include "core/logging/processed_request_store.h"
#include "support/fake_local_state_sources.h"
#include "logging_fixture.h"

namespace qv {
namespace {

constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

class ProcessedRequestStoreTest : public test::SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        // Follows the base SetUp because that one resets the backend; from here on the preferences
        // go to a file in the temporary home.
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home.file(QStringLiteral("prefs.json")));
        clock.setNowMs(1'800'000'000'000);
    }
    void store(const QString& json) {
        PreferencesStore::backend().setString(ProcessedRequestStore::kPreferenceKey, json);
    }
    // A missing, damaged or non-object value reads here as an empty object.
    QJsonObject persisted() {
        return QJsonDocument::fromJson(
                   PreferencesStore::backend().getString(ProcessedRequestStore::kPreferenceKey).value_or("").toUtf8())
            .object();
    }
    ManualClock clock;
    // Declared after the clock it points to, so it is destroyed first.
    ScopedClock scoped{&clock};
    // Hides the capture of the base fixture and, installed later, receives the prints.
    test::DebugCapture debug;
};

TEST_F(ProcessedRequestStoreTest, LoadKeepsIntegerEntriesOfTheLastSevenDaysAndRewritesTheRest) {
    const qint64 now = clock.nowMs();
    // An entry exactly seven days old is still kept; the limit excludes what is older. The last
    // three values are dropped for their type: a text, a fraction and a list are no mark times.
    store(QString::fromUtf8(QJsonDocument(QJsonObject{{"six", now - 6 * kDay},
                                                      {"edge", now - 7 * kDay},
                                                      {"eight", now - 8 * kDay},
                                                      {"text", "x"},
                                                      {"fraction", 1.5},
                                                      {"list", QJsonArray{1}}})
                                .toJson()));
    ProcessedRequestStore s;
    for (const char* id : {"six", "edge"}) {
        EXPECT_TRUE(test::runTask(s.isProcessed(id))) << id;
    }
    for (const char* id : {"eight", "text", "fraction", "list", "never"}) {
        EXPECT_FALSE(test::runTask(s.isProcessed(id))) << id;
    }
    // The load alone rewrites the preference, without a mark being made; the keys are in sorted
    // order.
    EXPECT_EQ(persisted().keys(), (QStringList{"edge", "six"}));
}

TEST_F(ProcessedRequestStoreTest, ADamagedValueBehavesAsAnEmptyStoreThatStillRecordsMarks) {
    // The array and the quoted text are valid JSON but no object, so parsing alone does not detect
    // them.
    for (const char* damaged : {"not json", "[1,2]", "\"text\"", ""}) {
        SCOPED_TRACE(damaged);
        store(QString::fromLatin1(damaged));
        ProcessedRequestStore s;
        EXPECT_FALSE(test::runTask(s.isProcessed("a")));
        test::runTask(s.markProcessed("a"));
        EXPECT_TRUE(test::runTask(s.isProcessed("a")));
        // Mark times are in milliseconds, beyond the range of a 32-bit int, hence toInteger.
        EXPECT_EQ(persisted().value("a").toInteger(), clock.nowMs());
        // A later process finds it.
        ProcessedRequestStore next;
        EXPECT_TRUE(test::runTask(next.isProcessed("a")));
    }
}

TEST_F(ProcessedRequestStoreTest, AMarkIsForgottenByTheFirstLoadMoreThanSevenDaysLater) {
    {
        ProcessedRequestStore s;
        test::runTask(s.markProcessed("r"));
        clock.advance(8 * kDay);
        EXPECT_TRUE(test::runTask(s.isProcessed("r")));  // pruned only at a load
    }
    ProcessedRequestStore later;
    EXPECT_FALSE(test::runTask(later.isProcessed("r")));
}

TEST(MaskIdentifier, KeepsShortTextsAndShortensLongOnes) {
    EXPECT_EQ(maskIdentifier(""), "");
    EXPECT_EQ(maskIdentifier("12345678"), "12345678");
    // Nine characters is the shortest length that is cut, although the result has eleven.
    EXPECT_EQ(maskIdentifier("123456789"), "1234...6789");
    EXPECT_EQ(maskIdentifier("user-000000000042"), "user...0042");
}

class SnapshotterTest : public test::SdkFixture {
protected:
    test::DebugCapture debug;
};

TEST_F(SnapshotterTest, AFailingProviderIsReplacedByItsEmptyValueAndEveryKeyIsPresent) {
    auto sources = std::make_shared<test::FakeLocalStateSources>();
    sources->answers["db"] = QJsonObject{{"messageCount", 1}};
    sources->failures["conversations"] = "db closed";
    sources->failures["auth"] = "keyring locked";
    sources->dirtyIds = {"c1", "c2"};
    auto health = std::make_shared<test::FakeLoggerHealth>();
    health->failure = "no status";
    LocalStateSnapshotter snapshotter(sources, health);
    const QJsonObject s = test::runTask(snapshotter.snapshot());
    EXPECT_EQ(s.keys(), (QStringList{"auth", "chatList", "conversations", "db", "loggerSelfHealth", "resyncMarker",
                                     "snapshotAt", "syncCursors", "webSocket"}));
    EXPECT_EQ(s.value("db").toObject().value("messageCount").toInt(), 1);
    // The empty value keeps the kind of the field: an array for conversations, an object for auth.
    EXPECT_EQ(s.value("conversations"), QJsonValue(QJsonArray()));
    EXPECT_EQ(s.value("auth"), QJsonValue(QJsonObject()));
    EXPECT_EQ(s.value("resyncMarker").toObject().value("count").toInt(), 2);
    EXPECT_EQ(s.value("loggerSelfHealth"), QJsonValue(QJsonObject()));
    EXPECT_TRUE(s.value("snapshotAt").toString().endsWith("Z"));
    EXPECT_TRUE(debug.contains("[LocalStateSnapshotter] provider failed: db closed"));
    EXPECT_TRUE(debug.contains("[LocalStateSnapshotter] selfHealth failed: no status"));
}

}  // namespace
}  // namespace qv
