// The beauty panel's state over the fake engine, with real preference files:
// what is read, applied and stored, and when nothing may be.

#include <gtest/gtest.h>

#include <QTimer>
#include <qcoro/qcorotimer.h>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "features/meetings/beauty_panel_state.h"
#include "platform/rtc/fake_rtc_engine.h"
#include "support/test_support.h"

namespace {

using qv::meetings::BeautyPanelState;
using qv::meetings::BeautySettings;
using qv::meetings::EngineBeautyApplier;
using qv::platform::FakeRtcEngine;

// Kept outside the fixture because beautyPanelPrint is a plain function with no fixture to reach.
// SetUp empties it, so first() finds a line of the running test.
QStringList beautyPanelLog;

// A read that takes a while, as a slow disk would; counts the finished ones.
QCoro::Task<std::optional<qint64>> beautySlowRead(QString key, int* done) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20);
    // Suspends the read and lets the event loop run, which gives a test time to close the panel
    // while the value is still outstanding.
    co_await timer;
    auto read = qv::prefsGetInt(std::move(key));
    auto value = co_await std::move(read);
    // Counted only after the real read has returned. The counter belongs to the caller and must
    // outlive this coroutine.
    ++*done;
    co_return value;
}

void beautyPanelPrint(const QString& line) { beautyPanelLog << line; }

// Gives each test an empty preference store, an initialized SDK and a fake engine whose recorded
// operations show what a panel applied.
class BeautyPanelStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::PreferencesStore::backend().resetForTests();
        qv::ChatSdk::initialize(qv::SdkConfiguration{});
        beautyPanelLog.clear();
    }
    void TearDown() override {
        qv::ChatSdk::resetForTests();
        qv::PreferencesStore::backend().resetForTests();
    }

    // The filter values the engine was given, "style level whiteness ruddy"
    // with the style as the engine's (0 smooth, 1 natural).
    QStringList applied() const {
        QStringList out;
        for (const auto& op : engine.operations()) {
            // Other engine operations are skipped, so the list holds one entry per application of
            // the filter, in order.
            if (op.name != QLatin1String("setBeautyStyle")) continue;
            QStringList parts;
            for (const QVariant& a : op.args) parts << QString::number(a.toInt());
            out << parts.join(' ');
        }
        return out;
    }
    // The preference store, recording each write of one key.
    BeautyPanelState::Store recording(const char* key) {
        BeautyPanelState::Store store = BeautyPanelState::Store::preferences();
        // The original writer is copied before it is replaced; the new one forwards to that copy,
        // so values still reach the preferences. It also captures the fixture, which must outlive
        // the store.
        auto write = store.writeInt;
        store.writeInt = [this, key, write](QString k, qint64 v) {
            if (k == QLatin1String(key)) writes << v;
            return write(std::move(k), v);
        };
        return store;
    }
    static void storeInts(const QList<std::pair<const char*, qint64>>& values) {
        for (const auto& [key, value] : values) qv::test::runTask(qv::prefsSetInt(QString::fromLatin1(key), value));
    }
    static qint64 stored(const char* key) {
        // An absent key gives -1, which keeps it distinct from a stored 0, a value these tests do
        // write.
        return qv::test::runTask(qv::prefsGetInt(QString::fromLatin1(key))).value_or(-1);
    }

    qv::test::TempHome home;
    FakeRtcEngine engine;
    // Holds a pointer to engine, so it has to stay declared after it.
    EngineBeautyApplier applier{&engine, &beautyPanelPrint};
    QList<qint64> writes;
};

TEST_F(BeautyPanelStateTest, OpeningReadsTheStoredValuesWithDefaultsAndAppliesThem) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, qint64>> stored;
        QString applied;
        int shownStyle;
    };
    const QList<Case> cases{
        {"nothing stored: natural 6, 3, 2", {}, "1 6 3 2", 1},
        {"a stored smooth style and level",
         {{BeautySettings::kStyleKey, 0}, {BeautySettings::kLevelKey, 4}},
         "0 4 3 2",
         0},
        {"a style off the control is natural, shown as stored", {{BeautySettings::kStyleKey, 5}}, "1 6 3 2", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : {BeautySettings::kStyleKey, BeautySettings::kLevelKey, BeautySettings::kWhitenessKey,
                                BeautySettings::kRuddyKey}) {
            // Preferences outlast a loop pass. Without this the level 4 of the second case would
            // reach the third, which expects 6.
            qv::test::runTask(qv::prefsRemove(QString::fromLatin1(key)));
        }
        storeInts(c.stored);
        engine.clearOperations();
        BeautyPanelState panel(&applier);
        EXPECT_FALSE(panel.loaded());
        qv::test::runTask(panel.loadSettings());
        EXPECT_TRUE(panel.loaded());
        EXPECT_EQ(panel.style(), c.shownStyle);
        // Comparing with a one-entry list also proves that loading applies the settings exactly
        // once.
        EXPECT_EQ(applied(), QStringList{c.applied});
    }
    // The log is not cleared between cases, so its first line comes from the case with nothing
    // stored.
    EXPECT_EQ(beautyPanelLog.first(), "[MeetingMediaRoom] 美颜设置: style=1, beauty=6, whiteness=3, ruddy=2");
}

TEST_F(BeautyPanelStateTest, EveryChangeIsAppliedAndStoredAndRestoreGivesTheDefaults) {
    BeautyPanelState panel(&applier, recording(BeautySettings::kLevelKey));
    qv::test::runTask(panel.loadSettings());
    engine.clearOperations();
    // A drag from 6 to 9 as the slider reports it: each whole step once.
    for (double v : {6.2, 6.6, 7.0, 7.4, 8.0, 8.5, 9.0}) panel.setLevel(v);
    // Seven reports give three applications: a position that falls on the whole step already set
    // is neither applied nor written again.
    EXPECT_EQ(applied(), (QStringList{"1 7 3 2", "1 8 3 2", "1 9 3 2"}));
    ASSERT_TRUE(qv::test::waitUntil([&] { return writes.size() == 3; }, 2000));
    EXPECT_EQ(writes, (QList<qint64>{7, 8, 9}));

    panel.chooseStyle(0);
    panel.setWhiteness(8);
    panel.setRuddy(0);
    // Ruddiness is changed last and its 0 differs from both the default 2 and the -1 of an absent
    // key, so the wait cannot end early. The style and whiteness checks below rely on their writes
    // being done by then.
    ASSERT_TRUE(qv::test::waitUntil([&] { return stored(BeautySettings::kRuddyKey) == 0; }, 2000));
    EXPECT_EQ(stored(BeautySettings::kStyleKey), 0);
    EXPECT_EQ(stored(BeautySettings::kWhitenessKey), 8);
    engine.clearOperations();
    panel.restoreDefaults();
    // Going from 0 9 8 0 back to the defaults changes all four values but reaches the engine as a
    // single application.
    EXPECT_EQ(applied(), QStringList{"1 6 3 2"});
    ASSERT_TRUE(qv::test::waitUntil([&] { return stored(BeautySettings::kRuddyKey) == 2; }, 2000));
    EXPECT_EQ((QList<qint64>{stored(BeautySettings::kStyleKey), stored(BeautySettings::kLevelKey),
                             stored(BeautySettings::kWhitenessKey)}),
              (QList<qint64>{1, 6, 3}));
    // The next panel opens on what was stored.
    BeautyPanelState next(&applier);
    qv::test::runTask(next.loadSettings());
    EXPECT_EQ(next.settings(), BeautySettings{});
}

TEST_F(BeautyPanelStateTest, NothingIsAppliedByAPanelClosedBeforeItsReadsOrWithoutTheSdk) {
    BeautyPanelState::Store slow = BeautyPanelState::Store::preferences();
    int readsDone = 0;
    // Only the reads are slowed; writes stay as they were. The lambda refers to readsDone, so the
    // counter is declared before the panel and the task that use it.
    slow.readInt = [&readsDone](QString key) { return beautySlowRead(std::move(key), &readsDone); };
    {
        BeautyPanelState panel(&applier, slow);
        auto loading = panel.loadSettings();
        // Closing comes after loading was requested but before the task is run to its end, so the
        // values arrive at a panel that is already closed.
        panel.close();
        qv::test::runTask(std::move(loading));
        // Closing does not cut the reads short: all four finish, and their results are then
        // dropped.
        EXPECT_EQ(readsDone, 4);
        EXPECT_FALSE(panel.loaded());
    }
    // Without the SDK the stored values are never read: the panel keeps
    // its activity indicator.
    qv::ChatSdk::resetForTests();
    BeautyPanelState panel(&applier);
    qv::test::runTask(panel.loadSettings());
    EXPECT_FALSE(panel.loaded());
    // The engine's operations were not cleared in between, so this covers the closed panel as well
    // as the one without the SDK.
    EXPECT_TRUE(applied().isEmpty());
    // And with no room the values are still stored.
    BeautyPanelState roomless(nullptr);
    // The SDK is still down and loadSettings was not called, so storing a change depends on
    // neither of them.
    roomless.setWhiteness(7);
    ASSERT_TRUE(qv::test::waitUntil([&] { return stored(BeautySettings::kWhitenessKey) == 7; }, 2000));
}

}  // namespace
