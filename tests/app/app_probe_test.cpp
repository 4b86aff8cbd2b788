/*
 * Starts a small QML scene as a client process of its own for each test, sends it text commands
 * and compares the text it answers. A command names an object and, where needed, arguments; the
 * answer is a word such as clicked or typed, or else the reason for refusing, so the tests mostly
 * compare whole strings. Commands in one test share one running scene, so focus, tap counts and an
 * open dialog carry over from one to the next. Where the effect of a click may arrive later, the
 * test polls with waitFor or waitForAnswer before it relies on it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app_client.h"

namespace qv::test {
namespace {

// The probe acts as a hand: it refuses, with the reason, what no hand can
// act on, and types only into the field that has the focus.
class ProbeHandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        scene = std::make_unique<Client>(QDir(home.path()).canonicalPath(), QStringLiteral(QV_PROBE_SCENE_BINARY),
                                         QStringList{QStringLiteral(QV_PROBE_SCENE_QML)});
        // A fatal failure here makes gtest skip the test body, so no test talks to a scene that
        // did not start or has not yet built its first button.
        ASSERT_TRUE(scene->started);
        ASSERT_TRUE(scene->waitFor(QStringLiteral("plainButton")));
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early; scene is still null if the temporary
        // directory could not be made.
        if (scene) scene->quit();
    }
    QTemporaryDir home;
    // Declared after home and so destroyed before it: the directory outlives the client that was
    // given its path.
    std::unique_ptr<Client> scene;
};

TEST_F(ProbeHandTest, PointerCommandsActOnlyWhereAHandCould) {
    Client& c = *scene;
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"click plainButton", "clicked"},
        // A label under its button's own mouse area: the area takes the
        // press, so a test names what takes it.
        {"click plainLabel", "covered by plainButton"},
        {"click transparentButton", "hidden"},
        {"click disabledButton", "disabled"},
        {"click zeroButton", "zero size"},
        {"click offButton", "outside the window"},
        {"click clippedButton", "clipped by clipper"},
        {"click coveredButton", "covered by cover"},
        {"click coveredLabel", "covered by cover"},
        {"hover coveredButton", "covered by cover"},
        {"press coveredButton", "covered by cover"},
        {"drag coveredButton 0.5 0.5 0.9 0.5", "covered by cover"},
        {"clickrow coveredButton 0", "error coveredButton is not a list"},
        {"click hoverCoveredButton", "clicked"},
        {"set nameField hello", "error unknown command set"},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(c.ask(QString::fromUtf8(t.command)), QString::fromUtf8(t.answer)) << t.command;
    }
}

TEST_F(ProbeHandTest, ClicksThatWereRefusedDidNothing) {
    Client& c = *scene;
    ASSERT_EQ(c.ask(QStringLiteral("click coveredButton")), QStringLiteral("covered by cover"));
    ASSERT_EQ(c.ask(QStringLiteral("click disabledButton")), QStringLiteral("disabled"));
    ASSERT_EQ(c.ask(QStringLiteral("click plainButton")), QStringLiteral("clicked"));
    ASSERT_EQ(c.ask(QStringLiteral("click hoverCoveredButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop probeRoot taps"), QStringLiteral("value 2")));
    // Read after the tap count reached 2, one for each accepted click. The covered click was sent
    // before those two, so a tap caused by it should show by now.
    EXPECT_EQ(c.value(QStringLiteral("prop probeRoot coveredTaps")), QStringLiteral("0"));
}

TEST_F(ProbeHandTest, AModalPopupCoversWhatIsOutsideIt) {
    Client& c = *scene;
    ASSERT_EQ(c.ask(QStringLiteral("click openDialogButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(c.waitFor(QStringLiteral("dialogCloseButton")));
    EXPECT_EQ(c.ask(QStringLiteral("click plainButton")), QStringLiteral("covered by probeDialog"));
    EXPECT_EQ(c.ask(QStringLiteral("click dialogCloseButton")), QStringLiteral("clicked"));
    // Until the popup is gone it may still cover plainButton, so the last click waits for its
    // close button to disappear.
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("find dialogCloseButton"), QStringLiteral("missing")));
    EXPECT_EQ(c.ask(QStringLiteral("click plainButton")), QStringLiteral("clicked"));
}

TEST_F(ProbeHandTest, TextGoesOnlyIntoTheFocusedField) {
    Client& c = *scene;
    EXPECT_EQ(c.ask(QStringLiteral("type nameField abc")), QStringLiteral("no focus"));
    EXPECT_EQ(c.ask(QStringLiteral("commit nameField 你好")), QStringLiteral("no focus"));
    EXPECT_EQ(c.ask(QStringLiteral("key nameField Backspace")), QStringLiteral("no focus"));
    ASSERT_EQ(c.ask(QStringLiteral("click nameField")), QStringLiteral("clicked"));
    EXPECT_EQ(c.ask(QStringLiteral("type nameField Li Lei")), QStringLiteral("typed"));
    EXPECT_EQ(c.ask(QStringLiteral("commit nameField 你好😀")), QStringLiteral("committed"));
    EXPECT_EQ(c.ask(QStringLiteral("type nameField 你好")), QStringLiteral("error no key for 你: commit it"));
    EXPECT_EQ(c.ask(QStringLiteral("type otherField abc")), QStringLiteral("no focus"));
    // "Li Lei" comes from type and 你好😀 from commit. The rejected type of 你好 added nothing, not
    // even a first character.
    EXPECT_EQ(c.value(QStringLiteral("prop nameField text")), QStringLiteral("Li Lei你好😀"));
    EXPECT_EQ(c.value(QStringLiteral("prop otherField text")), QString());
    // The focus moves with a click, as a hand moves it.
    ASSERT_EQ(c.ask(QStringLiteral("click otherField")), QStringLiteral("clicked"));
    EXPECT_EQ(c.ask(QStringLiteral("type nameField x")), QStringLiteral("no focus"));
    EXPECT_EQ(c.ask(QStringLiteral("type otherField x")), QStringLiteral("typed"));
}

TEST_F(ProbeHandTest, SeenReadsWhatIsDrawn) {
    Client& c = *scene;
    EXPECT_EQ(c.ask(QStringLiteral("seen plainLabel")), QStringLiteral("seen 按钮"));
    EXPECT_EQ(c.ask(QStringLiteral("seen plainButton")), QStringLiteral("seen 按钮"));
    EXPECT_EQ(c.ask(QStringLiteral("seen coveredLabel")), QStringLiteral("covered by cover"));
    EXPECT_EQ(c.ask(QStringLiteral("seen offButton")), QStringLiteral("outside the window"));
    // An elided line reads as cut, not as the whole text it holds.
    const QString longLabel = c.ask(QStringLiteral("seen longLabel"));
    // U+2026 is the ellipsis. Where the cut falls depends on font and width, so only the first
    // character and the ending are checked.
    EXPECT_TRUE(longLabel.startsWith(QStringLiteral("seen 一")) && longLabel.endsWith(QChar(0x2026)))
        << longLabel.toStdString();
    EXPECT_EQ(c.value(QStringLiteral("prop longLabel text")), QStringLiteral("一段很长很长很长的文字"));
}

}  // namespace
}  // namespace qv::test
