/*
 * Checks two small settings rules: how a font scale is snapped to one of five choices and when a
 * drag writes it, and how a youth-mode password is compared. The font tests collect the written
 * values through a callback, so both the values and their number can be checked. The password test
 * uses stored preferences and depends on its order: the default code is tried before anything is
 * stored.
 */
#include <gtest/gtest.h>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "features/settings/font_size_choice.h"
#include "features/settings/youth_mode_password.h"
#include "support/client_process_fixture.h"
#include "support/test_support.h"

#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::runTask;

// A value goes to the closest stop: 1.24 is 0.09 from 1.15 and 0.06 from 1.3, so it becomes 1.3.
// Values beyond the ends go to the end stops.
TEST(FontSizeChoiceTest, SnapsToTheNearestChoiceAndATieKeepsTheSmaller) {
    const struct {
        double value;
        double snapped;
    } cases[] = {
        {0.85, 0.85},  {1.0125, 1.0}, {1.175, 1.15},
        {1.3375, 1.3}, {1.5, 1.5},    {1.075, 1.0},  // half-way between 1.0 and 1.15
        {0.5, 0.85},   {2.0, 1.5},    {1.24, 1.3},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(snapFontScale(c.value), c.snapped) << c.value;
    }
}

TEST(FontSizeChoiceTest, ADragWritesOnlyOnAnotherChoice) {
    QList<double> writes;
    FontSizeSelection selection(1.0, [&](double scale) { writes.append(scale); });
    // Back and forth within the stop of 1.0.
    for (const double v : {1.0, 1.03, 0.98, 1.05, 1.0}) selection.sliderMoved(v);
    EXPECT_TRUE(writes.isEmpty());
    // Across the whole slider in small steps, up and then down: four
    // writes each way.
    FontSizeSelection across(0.85, [&](double scale) { writes.append(scale); });
    // The bound lies slightly past 1.5 because repeated steps of 0.005 add up rounding errors. The
    // start writes nothing, since 0.85 is already the current choice.
    for (double v = 0.85; v <= 1.5001; v += 0.005) across.sliderMoved(v);
    EXPECT_EQ(writes, (QList<double>{1.0, 1.15, 1.3, 1.5}));
    writes.clear();
    for (double v = 1.5; v >= 0.8499; v -= 0.005) across.sliderMoved(v);
    EXPECT_EQ(writes, (QList<double>{1.3, 1.15, 1.0, 0.85}));
}

TEST(FontSizeChoiceTest, AStoredScaleOutsideTheRangeShowsAtTheEnd) {
    QList<double> writes;
    FontSizeSelection big(2.0, [&](double scale) { writes.append(scale); });
    EXPECT_DOUBLE_EQ(big.current(), 1.5);
    EXPECT_FALSE(big.sliderMoved(1.5));  // equals what the page shows
    EXPECT_TRUE(big.sliderMoved(1.3375));
    EXPECT_EQ(writes, QList<double>{1.3});
    // Reading the current value never calls the callback, so an empty one will do here.
    EXPECT_DOUBLE_EQ(FontSizeSelection(0.5, {}).current(), 0.85);
    // Inside the range but no choice: any stop writes.
    writes.clear();
    FontSizeSelection between(1.2, [&](double scale) { writes.append(scale); });
    // 1.175 snaps to 1.15, which differs from the stored 1.2 and is therefore written.
    EXPECT_TRUE(between.sliderMoved(1.175));
    EXPECT_EQ(writes, QList<double>{1.15});
}

// The youth-mode password lives in the preferences of a process of its own.
class YouthModePasswordTest : public test::ClientProcessFixture {};

TEST_F(YouthModePasswordTest, TheStoredPasswordElseTheDefaultCodeComparedAsTyped) {
    const QString code = youthModeDefaultCode();
    ASSERT_EQ(code.size(), 4);
    EXPECT_TRUE(runTask(verifyYouthModePassword(code)));
    // Nothing is trimmed, so a single trailing space is enough to fail.
    EXPECT_FALSE(runTask(verifyYouthModePassword(code + QLatin1Char(' '))));
    EXPECT_FALSE(runTask(verifyYouthModePassword(QString())));
    runTask(prefsSetString(QStringLiteral("youthModePassword"), QStringLiteral("4321")));
    EXPECT_TRUE(runTask(verifyYouthModePassword(QStringLiteral("4321"))));
    // The default code is not fixed by this test; if it were 4321 itself, the check inside would
    // be wrong.
    if (code != QLatin1String("4321")) {
        EXPECT_FALSE(runTask(verifyYouthModePassword(code))) << "a stored password replaces the default";
    }
    EXPECT_FALSE(runTask(verifyYouthModePassword(QStringLiteral(" 4321"))));
}

}  // namespace
}  // namespace qv
