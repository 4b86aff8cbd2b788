#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// How controls look in the built client, read from its window as a user's
// eye reads them: the pixels of a grab after the user's own clicks.
class AppControlsLookTest : public test::DemoClientTest {
protected:
    void SetUp() override {
        test::DemoClientTest::SetUp();
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
        QDir().mkpath(artefacts);
    }
    void click(Client& c, const QString& name) {
        ASSERT_TRUE(c.waitFor(name)) << name.toStdString();
        ASSERT_EQ(c.ask(QStringLiteral("click ") + name), QStringLiteral("clicked")) << name.toStdString();
    }
    QImage grab(Client& c, const QString& fileName) {
        const QString path = artefacts + QLatin1Char('/') + fileName;
        EXPECT_EQ(c.ask(QStringLiteral("grab ") + path), QStringLiteral("grabbed"));
        return QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    // How many pixels of the picture are of exactly the colour.
    static int count(const QImage& shot, QRgb colour) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) n += (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        }
        return n;
    }
    QString artefacts;
};

// The youth mode switch reads off (a grey track) and on (the accent track)
// at a glance, and the four padlocks turn from grey to red with it. The
// track is 46 x 26 and each padlock's body 16 x 10 or so: switching moves
// a few hundred pixels from one colour to the other, whatever else of
// those colours the window shows.
TEST_F(AppControlsLookTest, TheYouthModeSwitchAndItsPadlocksShowItsState) {
    constexpr QRgb accent = 0x1A6DFF, trackOff = 0xC9CDD6, danger = 0xFF4757, grey = 0x8B90A0;
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("railTab3")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("meTab")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop meAccountLine text"), QStringLiteral("value ID：demo1")));
    grab(*client, QStringLiteral("app_youth_mode_me_tab.png"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meSettingsRow")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("settingsYouthModeRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("youthModePage")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop youthModeSwitch checked"), QStringLiteral("value false")));

    // The knob and the track settle over 120 ms: the grab is taken again
    // until the picture holds still, never after a guessed time.
    const auto settled = [&](const QString& fileName) {
        QImage last, shot;
        EXPECT_TRUE(test::waitUntil([&] {
            last = shot;
            shot = grab(*client, fileName);
            return shot == last;
        })) << fileName.toStdString()
            << " kept changing";
        return shot;
    };
    const QImage off = settled(QStringLiteral("app_youth_mode_off.png"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthModeSwitch")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop youthModeSwitch checked"), QStringLiteral("value true")));
    const QImage on = settled(QStringLiteral("app_youth_mode_on.png"));

    EXPECT_GT(count(off, trackOff) - count(on, trackOff), 300) << count(off, trackOff) << " " << count(on, trackOff);
    EXPECT_GT(count(on, accent) - count(off, accent), 300) << count(on, accent) << " " << count(off, accent);
    EXPECT_GT(count(on, danger) - count(off, danger), 200) << count(on, danger) << " " << count(off, danger);
    EXPECT_GT(count(off, grey) - count(on, grey), 200) << count(off, grey) << " " << count(on, grey);
}

}  // namespace
}  // namespace qv
