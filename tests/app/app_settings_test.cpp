/*
 * Drives the built client through text commands that click, type, read properties and grab
 * pictures, and checks that settings and profile changes show on the pages that depend on them.
 * The tests share the inherited client, server, homePath and d12; starting a second client on the
 * same homePath is how they show that a choice outlives the process. The server's accounts are
 * read directly from the test, so what a page shows can be compared with what the server holds.
 * Input sent while a route is sliding in is lost, so the steps wait for appNavigator to stop being
 * busy before clicking on a page just opened.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <ZXing/ReadBarcode.h>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// The text of the QR code in a picture file, empty when there is none.
QString decodedQr(const QString& path) {
    // Grayscale8 stores one byte per pixel, the layout ImageFormat::Lum describes. Converting the
    // null image of an unreadable file gives a null image again, so the one check below covers a
    // missing file too.
    const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) return {};
    // QImage pads each row to a multiple of four bytes, so the row stride is passed along with the
    // width: a picture 601 pixels wide has rows of 604 bytes. The view only points into image,
    // which must stay alive until the read is done.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setTryHarder(true));
    // A picture without a readable code gives an empty string, which a comparison with a non-empty
    // link then rejects.
    return result.isValid() ? QString::fromStdWString(result.text()) : QString();
}

// The Me tab and the pages it opens, driven in the built client against
// the local server.
class AppSettingsTest : public test::DemoClientTest {
protected:
    void SetUp() override {
        // The base fixture goes first, as the tests rely on the members it prepares.
        test::DemoClientTest::SetUp();
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
        // mkpath creates missing parents too and succeeds when the directory is already there, so
        // each test can call it.
        QDir().mkpath(artefacts);
    }
    // Works for the wide layout, where the tabs are on the rail, and for the account demo1, whose
    // ID line it waits for. A failed ASSERT here returns from this helper alone, so callers wrap
    // it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void openMeTab(Client& c) {
        ASSERT_EQ(c.ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
        ASSERT_TRUE(c.waitFor(QStringLiteral("meTab"))) << c.process.readAllStandardError().toStdString();
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop meAccountLine text"), QStringLiteral("value ID：demo1")));
    }
    // Waits for the item to exist before clicking, so a page that is still being built does not
    // fail the step. It does not wait for the navigator; a caller that has just opened a route
    // does that first.
    void click(Client& c, const QString& name) {
        ASSERT_TRUE(c.waitFor(name)) << name.toStdString();
        ASSERT_EQ(c.ask(QStringLiteral("click ") + name), QStringLiteral("clicked")) << name.toStdString();
    }
    // Set in SetUp, without a trailing slash: each grab adds its own "/name.png".
    QString artefacts;
};

// A choice on 字号设置 shows at once in the page's sample bubbles, also in
// the first run after consent, where the rest of the app keeps its size until
// the next start; in a later run it changes a chat's text at once too.
TEST_F(AppSettingsTest, AFontSizeChoiceShowsAtOnceInTheSamplesFromTheFirstRunAndInAChatLater) {
    const auto openFontSizePage = [&] {
        ASSERT_NO_FATAL_FAILURE(openMeTab(*client));
        ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meSettingsRow")));
        ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("settingsFontSizeRow")));
        ASSERT_TRUE(client->waitFor(QStringLiteral("fontSizePage")));
        // The page exists before its transition has ended, and a drag sent during the slide would
        // not reach the slider.
        ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    };
    const auto sampleHeight = [&] { return client->value(QStringLiteral("prop fontPreviewText height")).toDouble(); };
    // The slider dragged from its middle to an end, as a hand does.
    const auto dragTo = [&](const char* end, const char* scale) {
        // The drag starts at the middle whatever the present scale is. End "1" must lead to scale
        // 1.5 and end "0" to 0.85; the wait on currentScale ties the gesture to the value before
        // any height is measured.
        ASSERT_EQ(client->ask(QStringLiteral("drag fontSizeSlider 0.5 0.5 %1 0.5").arg(QLatin1String(end))),
                  QStringLiteral("dragged"));
        ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop fontSizePage currentScale"),
                                          QStringLiteral("value ") + QLatin1String(scale)));
    };

    // The first run: a fresh home, consent given on its page.
    client = test::openLoginPage(homePath);
    // The login is done by hand here because the consent page is part of what is tested:
    // consentApp must be found in this run and missing in the next.
    test::submitLogin(*client, QStringLiteral("demo1"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("homeShell")));
    ASSERT_EQ(client->ask(QStringLiteral("resize 1200 800")), QStringLiteral("resized"));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_EQ(client->ask(QStringLiteral("find consentApp")), QStringLiteral("found"));
    ASSERT_NO_FATAL_FAILURE(openFontSizePage());
    // The height before any choice. Both later sample checks use it, the second one in another
    // client process.
    const double plain = sampleHeight();
    ASSERT_GT(plain, 0);
    ASSERT_NO_FATAL_FAILURE(dragTo("1", "1.5"));
    // The scale grows by half, and the bound of 1.3 leaves room for rounding: a text 20 high
    // should come to about 30 and has to pass 26.
    EXPECT_TRUE(test::waitUntil([&] { return sampleHeight() > plain * 1.3; })) << plain << " " << sampleHeight();
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_font_size_first_run_largest.png")),
              QStringLiteral("grabbed"));
    // The first client has to end properly before the next one starts on the same home, where it
    // finds the consent and the scale of 1.5.
    ASSERT_TRUE(client->quit());

    // A later run: the chat's text follows the next choice without a restart.
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(client->ask(QStringLiteral("find consentApp")), QStringLiteral("missing"));
    // Asks for the message's id on each call and then for the height of that message's bubble. A
    // bubble that is not drawn yet can read as 0, so the users of this check for a height above 0.
    const auto chatTextHeight = [&] {
        const QString id = test::message(*client, 0, "messageId");
        return client->value(QStringLiteral("prop chatMessage_%1/textBubble height").arg(id)).toDouble();
    };
    ASSERT_NO_FATAL_FAILURE(test::openChat(*client, d12));
    ASSERT_TRUE(test::newestIs(*client, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));
    ASSERT_TRUE(test::waitUntil([&] { return chatTextHeight() > 0; }));
    // Measured at the 1.5 chosen in the first run, as is rowLarge below; both are the starting
    // point for the shrink to 0.85.
    const double large = chatTextHeight();
    // The settings page stays under the size page: its rows' text, drawn
    // before the choice, follows it when the page comes back.
    ASSERT_NO_FATAL_FAILURE(openMeTab(*client));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meSettingsRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("settingsFontSizeRowTitle")));
    const auto rowTextHeight = [&] {
        return client->value(QStringLiteral("prop settingsFontSizeRowTitle height")).toDouble();
    };
    const double rowLarge = rowTextHeight();
    ASSERT_GT(rowLarge, 0);
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("settingsFontSizeRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("fontSizePage")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_NO_FATAL_FAILURE(dragTo("0", "0.85"));
    // Compared with the first run's plain height, not with the 1.5 of this run's start: from 20, a
    // scale of 0.85 gives 17, under the bound of 19.
    EXPECT_TRUE(test::waitUntil([&] { return sampleHeight() < plain * 0.95; })) << plain << " " << sampleHeight();
    // The path names the page as well, since pageBackButton is a name that youthModePage uses too.
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("fontSizePage/pageBackButton")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("settingsFontSizeRowTitle")));
    // From 1.5 to 0.85 the text shrinks to about 57 percent, so a row 30 high comes to 17, well
    // under the bound of 24. The test for more than 0 keeps a row that is not laid out yet from
    // counting as a small one.
    EXPECT_TRUE(test::waitUntil([&] { return rowTextHeight() > 0 && rowTextHeight() < rowLarge * 0.8; }))
        << rowLarge << " " << rowTextHeight();
    ASSERT_EQ(client->ask(QStringLiteral("click railTab0")), QStringLiteral("clicked"));
    ASSERT_NO_FATAL_FAILURE(test::openChat(*client, d12));
    // The same bound as for the settings row, now on a chat opened again in the same process, so
    // the new size cannot come from a restart.
    EXPECT_TRUE(test::waitUntil([&] { return chatTextHeight() > 0 && chatTextHeight() < large * 0.8; }))
        << large << " " << chatTextHeight();
}

// Youth mode switched on in the settings holds the wallet back on the Me
// tab, and stays on, like the chosen font size, across a restart; off
// again takes the code, a wrong one changes nothing.
TEST_F(AppSettingsTest, YouthModeAndTheFontSizeAreKeptAcrossARestart) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(openMeTab(*client));
    // Taken before any size is chosen; the check after the restart multiplies it by the chosen
    // scale.
    const double plainSize = client->value(QStringLiteral("prop meDisplayName shownPixelSize")).toDouble();
    ASSERT_GT(plainSize, 0);
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_me_tab_1200x800.png")),
              QStringLiteral("grabbed"));

    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meSettingsRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("settingsPage")));
    EXPECT_EQ(client->value(QStringLiteral("prop settingsYouthModeRowTrailing text")), QStringLiteral("未开启"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("settingsYouthModeRow")));
    // Switching on asks for no code: the switch is expected to turn at once, unlike the switching
    // off at the end of this test.
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthModeSwitch")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop youthModeSwitch checked"), QStringLiteral("value true")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthModePage/pageBackButton")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop settingsYouthModeRowTrailing text"),
                                      QStringLiteral("value 已开启")));

    // The wallet shows the notice; the settings still open.
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meWalletRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("youthRestrictedDialogTitle")));
    EXPECT_EQ(client->value(QStringLiteral("prop youthRestrictedDialogText text")),
              QStringLiteral("当前处于青少年模式，该功能已被限制。请在设置中关闭青少年模式后使用。"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthRestrictedDialogConfirm")));
    // The dialog has to be gone before the next click, which is meant for the page beneath it.
    ASSERT_TRUE(
        test::waitUntil([&] { return client->ask(QStringLiteral("find youthRestrictedDialogTitle")) == u"missing"; }));

    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meSettingsRow")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("settingsFontSizeRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("fontSizePage")));
    EXPECT_EQ(client->value(QStringLiteral("prop fontSizePage currentScale")), QStringLiteral("1"));
    // The page does not keep the raw slider value: 1.3375 settles at 1.3, and 1.3 is the factor
    // expected after the restart.
    EXPECT_EQ(client->ask(QStringLiteral("call fontSizeSlider moveTo 1.3375")), QStringLiteral("called"));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop fontSizePage currentScale"), QStringLiteral("value 1.3")));
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_font_size_page_1200x800.png")),
              QStringLiteral("grabbed"));
    ASSERT_TRUE(client->quit());

    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(openMeTab(*client));
    // The tolerance of one pixel absorbs rounding: a name drawn at 16 should come to 20.8, and 21
    // passes.
    EXPECT_NEAR(client->value(QStringLiteral("prop meDisplayName shownPixelSize")).toDouble(), plainSize * 1.3, 1.0);
    // A different row from the wallet of the first run, so this shows both that the mode was kept
    // and that it covers the points.
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("mePointsRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("youthRestrictedDialogTitle")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthRestrictedDialogConfirm")));
    ASSERT_TRUE(
        test::waitUntil([&] { return client->ask(QStringLiteral("find youthRestrictedDialogTitle")) == u"missing"; }));
    // The discover tab's moments card shows the same notice.
    ASSERT_EQ(client->ask(QStringLiteral("click railTab2")), QStringLiteral("clicked"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("discoverMomentsCard")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("youthRestrictedDialogTitle")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthRestrictedDialogConfirm")));
    ASSERT_TRUE(
        test::waitUntil([&] { return client->ask(QStringLiteral("find youthRestrictedDialogTitle")) == u"missing"; }));
    // Asked once and without waiting, after the notice has been closed, to show that the card did
    // not open the feed behind it.
    EXPECT_EQ(client->ask(QStringLiteral("find momentsFeedPage")), QStringLiteral("missing"));
    // The discover tab is in front now, so the Me tab has to be opened again to reach its settings
    // row.
    ASSERT_NO_FATAL_FAILURE(openMeTab(*client));

    // Off again: a wrong code leaves it on, the default code turns it off.
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meSettingsRow")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("settingsYouthModeRow")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop youthModeSwitch checked"), QStringLiteral("value true")));
    // With the mode on, the click opens the code dialog instead of turning the switch.
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthModeSwitch")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("youthModePasswordField")));
    ASSERT_EQ(client->ask(QStringLiteral("click youthModePasswordField")), QStringLiteral("clicked"));
    // Any code but the default would do; this step relies on QV_YOUTH_MODE_DEFAULT_CODE not being
    // 9999.
    ASSERT_EQ(client->ask(QStringLiteral("type youthModePasswordField 9999")), QStringLiteral("typed"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthModePasswordDialogConfirm")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("youthModeWrongPasswordDialogTitle")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthModeWrongPasswordDialogConfirm")));
    EXPECT_EQ(client->value(QStringLiteral("prop youthModeSwitch checked")), QStringLiteral("true"));
    // The wrong code ended the first attempt, so the switch is clicked again to get a new code
    // field.
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthModeSwitch")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("youthModePasswordField")));
    ASSERT_EQ(client->ask(QStringLiteral("click youthModePasswordField")), QStringLiteral("clicked"));
    ASSERT_EQ(client->ask(QStringLiteral("type youthModePasswordField ") + QStringLiteral(QV_YOUTH_MODE_DEFAULT_CODE)),
              QStringLiteral("typed"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("youthModePasswordDialogConfirm")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop youthModeSwitch checked"), QStringLiteral("value false")));
}

// The name edited on the profile page reaches the server and the Me tab's
// head; the card page saves a picture whose code is the invite link.
TEST_F(AppSettingsTest, TheEditedNameReachesTheHeadAndTheCardSavesItsCode) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(openMeTab(*client));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop meDisplayName text"), QStringLiteral("value 演示用户一")));

    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meGearButton")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("editProfilePage")));
    // The field must hold the present name before it is edited, so that the page's own filling
    // cannot arrive after the typed text.
    ASSERT_TRUE(
        client->waitForAnswer(QStringLiteral("prop editProfileNameInput text"), QStringLiteral("value 演示用户一")));
    // The input carries markup and outer spaces on purpose: the tags and the spaces around the
    // text must go and the characters inside the tags stay, which leaves 新的名字.
    ASSERT_TRUE(
        qv::test::enterText(*client, QStringLiteral("editProfileNameInput"), QStringLiteral(" <b>新的</b>名字 ")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("editProfileSaveButton")));
    EXPECT_TRUE(test::toastSays(*client, QStringLiteral("保存成功")));
    // The account is looked up anew on each try, because the save reaches the server some time
    // after the click.
    ASSERT_TRUE(test::waitUntil(
        [&] { return server.http.accounts().userById(server.demo1)->displayName == QStringLiteral("新的名字"); }));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop meDisplayName text"), QStringLiteral("value 新的名字")));

    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meMyQrCodeRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("myQrCodePage")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop myQrName text"), QStringLiteral("value 新的名字")));
    const QString link = client->value(QStringLiteral("prop myQrCode text"));
    // The link ends with the account's numeric id, not its login name: for an id of 7 the ending
    // would be "/invite?=7".
    EXPECT_TRUE(link.endsWith(QStringLiteral("/invite?=") + QString::number(server.demo1))) << link.toStdString();
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_my_qr_code_1200x800.png")),
              QStringLiteral("grabbed"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("myQrSaveButton")));
    // The end of saving does not say that a file was written, so the folder is polled for one
    // below.
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop myQrSaveButton saving"), QStringLiteral("value false")));
    // The client's Downloads folder lies under the test's home, so a single match there can only
    // come from this save.
    const QDir downloads(homePath + QStringLiteral("/Downloads"));
    QStringList saved;
    // The list is filled by reference and keeps the last result, so saved.first() is valid once
    // this ASSERT has passed.
    ASSERT_TRUE(test::waitUntil([&] {
        saved = downloads.entryList({QStringLiteral("quorvane_my_qr_*.png")}, QDir::Files);
        return !saved.isEmpty();
    }));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(test::toastSays(*client, QStringLiteral("已保存到 ") + downloads.filePath(saved.first())));
    const QImage picture(downloads.filePath(saved.first()));
    // At three times the size, more than 600 pixels means a card more than 200 wide.
    EXPECT_GT(picture.width(), 600) << "drawn at three times the card's size";
    // Reads the code back out of the saved pixels, so the file must hold the same link as the
    // page, sharp enough to decode.
    EXPECT_EQ(decodedQr(downloads.filePath(saved.first())), link);
}

// In a narrow window the Me tab and its pages are routes: the invite page
// with the account's own code, and the account and security page.
TEST_F(AppSettingsTest, NarrowTheInvitePageAndTheAccountPageOpenAsRoutes) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    // At this width the tabs are reached through bottomTab3 instead of railTab3, so openMeTab
    // cannot be used and its steps are repeated here.
    ASSERT_EQ(client->ask(QStringLiteral("resize 420 800")), QStringLiteral("resized"));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("bottomTab3")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("meTab")));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop meAccountLine text"), QStringLiteral("value ID：demo1")));
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_me_tab_420x800.png")),
              QStringLiteral("grabbed"));

    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meInviteCodeRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("inviteCodePage")));
    // Taken from the server's own account, so the page is compared with the source and not with
    // another page.
    const QString code = server.http.accounts().userById(server.demo1)->inviteCode();
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop inviteCodeText text"), QStringLiteral("value ") + code));
    // The page's code leads to the download page, which the link beside it names.
    const QString qr = client->value(QStringLiteral("prop inviteQrCode text"));
    // This also gives the next check its meaning, since any text ends with an empty string.
    EXPECT_TRUE(qr.startsWith(QStringLiteral("http"))) << qr.toStdString();
    EXPECT_TRUE(client->value(QStringLiteral("prop inviteDownloadLink text")).endsWith(qr));
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_invite_code_420x800.png")),
              QStringLiteral("grabbed"));
    // The navigator takes no input while a route slides in.
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("inviteCodeCopyButton")));
    EXPECT_TRUE(test::toastSays(*client, QStringLiteral("已复制")))
        << client->ask(QStringLiteral("prop appToastText text")).toStdString();
    ASSERT_EQ(client->ask(QStringLiteral("key inviteCodePage Escape")), QStringLiteral("pressed"));
    // Escape starts the way back; the page must be gone and the navigator idle before the row on
    // the Me tab can be clicked.
    ASSERT_TRUE(test::waitUntil([&] { return client->ask(QStringLiteral("find inviteCodePage")) == u"missing"; }));

    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("meAccountSecurityRow")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("accountSecurityPage")));
    EXPECT_TRUE(client->waitFor(QStringLiteral("accountChangePasswordRow")));
    EXPECT_TRUE(client->waitFor(QStringLiteral("accountDeleteRow")));
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_account_security_420x800.png")),
              QStringLiteral("grabbed"));
    // The rows are already found while the page slides in, but a click on one counts only after
    // the slide.
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    ASSERT_NO_FATAL_FAILURE(click(*client, QStringLiteral("accountChangePasswordRow")));
    EXPECT_TRUE(client->waitFor(QStringLiteral("changePasswordPage")));
}

}  // namespace
}  // namespace qv
