/*
 * Drives the built client by text commands that name its interface items (click, prop, find, key,
 * scroll) and checks what it answers, with a local server in the test process giving the client
 * its replies. Each test puts its client in the fixture's pointer, from a login or from the bare
 * login page, and stops at once if that start recorded a failure, since all later steps use the
 * pointer. Steps within a test build on the page the step before left open, so their order
 * matters. Server answers and files on disk are set up before the client start or login that meets
 * them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app_fixture.h"
#include "maintenance_routes.h"
#include "server_control.h"

namespace qv {
namespace {

// The maintenance pages of the built client: the hidden debug entry that
// seven quick taps on "我" bring up in a narrow window, and the run log it
// opens.
class AppMaintenanceTest : public test::DemoClientTest {
protected:
    // Waits for the navigator to stop being busy and hands back whether it did, so a caller can
    // end the test on false. It is called after a page has opened or closed, before the next key,
    // click or typed text.
    bool settled() {
        return client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false"));
    }
    // Polls until the item can't be found, as a page or dialog may stay for a moment while it
    // closes. A single find for "missing" is kept for items that should not have been there in the
    // first place.
    bool gone(const QString& name) {
        return test::waitUntil([&] { return client->ask(QStringLiteral("find ") + name) == u"missing"; });
    }
};

// One client goes through the whole life of the entry: absent, brought up, dragged, used to open
// the log, and turned off again. The log's filter text and its auto-scroll switch carry over from
// one block to the next.
TEST_F(AppMaintenanceTest, SevenTapsOnMeShowTheDebugEntryWhichOpensTheRunLog) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    // The width of 500 is what the positions of the dragged button below are worked out from, and
    // the bottom tabs tapped here belong to this narrow layout.
    ASSERT_EQ(client->ask(QStringLiteral("resize 500 800")), QStringLiteral("resized"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("bottomTab3")));
    // Looked for before the taps, so that finding it afterwards shows that the taps brought it up.
    EXPECT_EQ(client->ask(QStringLiteral("find debugEntryButton")), QStringLiteral("missing"));

    // Nothing is waited for between the clicks, because the taps only count when they follow each
    // other quickly.
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(client->ask(QStringLiteral("click bottomTab3")), QStringLiteral("clicked"));
    }
    ASSERT_TRUE(client->waitFor(QStringLiteral("debugEntryButton")));
    EXPECT_TRUE(client->waitFor(QStringLiteral("meTab")));

    // Dragged, it follows the pointer and settles at the nearer side: 4
    // pixels from the left edge, or from the right (500 - 40 - 4).
    EXPECT_EQ(client->value(QStringLiteral("prop debugEntryButton x")), QStringLiteral("448"));
    // Read as multiples of the button's 40 pixels, the pointer goes from 0.5 to -6, which is 260
    // to the left: 448 becomes 188, in the left half of the 500 wide window, so the button settles
    // at 4.
    ASSERT_EQ(client->ask(QStringLiteral("drag debugEntryButton 0.5 0.5 -6 2.5")), QStringLiteral("dragged"));
    EXPECT_EQ(client->value(QStringLiteral("prop debugEntryButton x")), QStringLiteral("4"));
    // Kept for the second drag, which is level (0.5 to 0.5): settling at the other side must not
    // change the height.
    const int droppedAt = client->value(QStringLiteral("prop debugEntryButton y")).toInt();
    EXPECT_EQ(droppedAt, 200);
    // The same 260 pixels to the right take the button from 4 to 264, past the middle, so it
    // settles at 456.
    ASSERT_EQ(client->ask(QStringLiteral("drag debugEntryButton 0.5 0.5 7 0.5")), QStringLiteral("dragged"));
    EXPECT_EQ(client->value(QStringLiteral("prop debugEntryButton x")), QStringLiteral("456"));
    EXPECT_EQ(client->value(QStringLiteral("prop debugEntryButton y")).toInt(), droppedAt);

    ASSERT_EQ(client->ask(QStringLiteral("click debugEntryButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("runLogPage")));
    ASSERT_TRUE(settled());
    // The client's own start-up lines are there; a filter narrows them.
    EXPECT_TRUE(test::waitUntil([&] {
        // The count text begins with the number, followed by a space, so the part before the first
        // space is the number: "80 条日志 (已过滤)" gives 80.
        return client->value(QStringLiteral("prop runLogCount text")).section(QLatin1Char(' '), 0, 0).toInt() > 0;
    }));
    ASSERT_TRUE(qv::test::enterText(*client, QStringLiteral("runLogFilter"), QStringLiteral("[NodeService]")));
    const QString filtered = client->value(QStringLiteral("prop runLogCount text"));
    EXPECT_TRUE(filtered.endsWith(QStringLiteral(" 条日志 (已过滤)"))) << filtered.toStdString();
    // The toast after the copy must name this same number, which shows that only the filtered
    // lines are copied and not the whole log.
    const int shown = filtered.section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GT(shown, 0);
    // The tag is 13 characters long, so this asks that the first row starts with it, not merely
    // that it holds it somewhere.
    EXPECT_EQ(client->value(QStringLiteral("row runLogList 0 lineText")).left(13), QStringLiteral("[NodeService]"));

    ASSERT_EQ(client->ask(QStringLiteral("click runLogCopy")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(*client, QStringLiteral("已复制 %1 条日志").arg(shown)));

    // The environment sheet: production, and the local server's node.
    ASSERT_EQ(client->ask(QStringLiteral("click runLogEnvButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("runLogEnvSheet")));
    // Only the start is compared, since what follows the dot names the node in use.
    EXPECT_TRUE(client->value(QStringLiteral("prop runLogEnvTitle text")).startsWith(QStringLiteral("当前:生产 · ")));
    ASSERT_EQ(client->ask(QStringLiteral("click runLogEnvCancel")), QStringLiteral("clicked"));
    EXPECT_TRUE(gone(QStringLiteral("runLogEnvSheet")));

    // Lines written through the client's console log while auto-scroll is
    // off leave the list where the user put it; switched on, it shows the
    // newest line.
    ASSERT_TRUE(qv::test::enterText(*client, QStringLiteral("runLogFilter"), QStringLiteral("[Probe]")));
    // With the filter on [Probe], lines the client logs by itself are not counted, so the count
    // can be compared exactly.
    ASSERT_EQ(client->ask(QStringLiteral("consolelog 80 0 [Probe] line")), QStringLiteral("logging 80"));
    EXPECT_TRUE(
        client->waitForAnswer(QStringLiteral("prop runLogCount text"), QStringLiteral("value 80 条日志 (已过滤)")));
    // The click flips the switch; that it then reads false shows that auto-scroll was on when the
    // page opened.
    ASSERT_EQ(client->ask(QStringLiteral("click runLogAutoScroll")), QStringLiteral("clicked"));
    EXPECT_EQ(client->value(QStringLiteral("prop runLogAutoScroll on")), QStringLiteral("false"));
    // Goes far beyond the top to reach the start of the list from wherever auto-scroll had left
    // it. The 300 that follows then gives a reading position away from the start.
    client->ask(QStringLiteral("scroll runLogList -100000000"));
    const QString readAt = client->ask(QStringLiteral("scroll runLogList 300"));
    ASSERT_TRUE(readAt.startsWith(QStringLiteral("scrolled "))) << readAt.toStdString();
    ASSERT_EQ(client->ask(QStringLiteral("consolelog 20 0 [Probe] more")), QStringLiteral("logging 20"));
    // Waiting for 80 + 20 = 100 lines comes before the position is compared; otherwise the
    // comparison could pass before the new lines had arrived.
    EXPECT_TRUE(
        client->waitForAnswer(QStringLiteral("prop runLogCount text"), QStringLiteral("value 100 条日志 (已过滤)")));
    // A scroll by 0 moves nothing and answers with the current position, which must be the very
    // answer given before the 20 lines came.
    EXPECT_EQ(client->ask(QStringLiteral("scroll runLogList 0")).toStdString(), readAt.toStdString());
    ASSERT_EQ(client->ask(QStringLiteral("click runLogAutoScroll")), QStringLiteral("clicked"));
    // Rows and probe lines both count from 0, so the last of 100 rows is 99 and the last of the 20
    // new lines ends in 19.
    EXPECT_TRUE(
        client->waitForAnswer(QStringLiteral("row runLogList 99 lineText"), QStringLiteral("value [Probe] more 19")));

    // The filter still holds [Probe], so a line the client logs of its own accord after the
    // clearing adds no row.
    ASSERT_EQ(client->ask(QStringLiteral("click runLogClear")), QStringLiteral("clicked"));
    EXPECT_TRUE(client->waitFor(QStringLiteral("runLogEmpty")));

    // Escape leaves it as its back control does (the copy toast may still
    // lie over the header).
    ASSERT_EQ(client->ask(QStringLiteral("key runLogPage Escape")), QStringLiteral("pressed"));
    EXPECT_TRUE(gone(QStringLiteral("runLogPage")))
        << client->ask(QStringLiteral("prop appNavigator depth")).toStdString();
    // Leaving the log does not take the entry away; it stays until it is tapped off below.
    EXPECT_EQ(client->ask(QStringLiteral("find debugEntryButton")), QStringLiteral("found"));

    // Seven more taps turn it off again.
    ASSERT_TRUE(settled());
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(client->ask(QStringLiteral("click bottomTab3")), QStringLiteral("clicked"));
    }
    EXPECT_TRUE(gone(QStringLiteral("debugEntryButton")));
}

// The login page's "网络设置": the node page with the local server's node,
// measured.
TEST_F(AppMaintenanceTest, TheLoginPageOpensTheNodePage) {
    // No account is signed in here, so the node page has to work before any login.
    client = test::openLoginPage(homePath);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(client->ask(QStringLiteral("click networkSettingsButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("networkSettingsPage")));
    ASSERT_TRUE(client->waitFor(QStringLiteral("networkNode0"), 20000));
    EXPECT_TRUE(
        client->waitForAnswer(QStringLiteral("prop networkCurrentMode text"), QStringLiteral("value 自动选择")));
    // The measured time differs from run to run, so only the unit is checked.
    EXPECT_TRUE(test::waitUntil(
        [&] { return client->value(QStringLiteral("prop networkLatency0 text")).endsWith(QStringLiteral("ms")); },
        20000));
    ASSERT_EQ(client->ask(QStringLiteral("key networkSettingsPage Escape")), QStringLiteral("pressed"));
    EXPECT_TRUE(gone(QStringLiteral("networkSettingsPage")));
    EXPECT_TRUE(client->waitFor(QStringLiteral("loginPage")));
}

// The update dialog: offered when the home shell starts, and, for a login
// the server refuses as too old, forced (no "稍后再说", Escape and the
// barrier ignored).
TEST_F(AppMaintenanceTest, TheHomeShellOffersTheUpdateAndARefusedLoginForcesIt) {
    const QString artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
    // The folder must exist before the client is asked to save its pictures there.
    QDir().mkpath(artefacts);
    // Set before the login, because the home shell asks for the version as it starts. The answer
    // gives hasUpdate as the string "1" and not as a boolean, and the dialog must still open.
    server::setVersionCheckAnswer(
        server.http, 200,
        R"({"success":true,"data":{"hasUpdate":"1","latestVersion":"9.9.9","buildNumber":99,"releaseNotes":"修复若干问题","inAppUpdate":false,"downloadUrl":"https://example.com/qv.exe"}})");
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop updateDialog visible"), QStringLiteral("value true")));
    EXPECT_EQ(client->value(QStringLiteral("prop updateVersion text")), QStringLiteral("v9.9.9"));
    EXPECT_EQ(client->value(QStringLiteral("prop updateNotes text")), QStringLiteral("修复若干问题"));
    EXPECT_EQ(client->ask(QStringLiteral("find updateForcedNote")), QStringLiteral("missing"));
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_update_dialog_1200x800.png")),
              QStringLiteral("grabbed"));
    ASSERT_EQ(client->ask(QStringLiteral("click updateLater")), QStringLiteral("clicked"));
    EXPECT_TRUE(gone(QStringLiteral("updateDialog")));
    // The first client is ended and released before the second one starts, so two never run side
    // by side.
    ASSERT_TRUE(client->quit());
    client.reset();

    // A fresh home holds no session of demo1, so the second client starts at its login page.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    server::ScriptedAnswer refused;
    refused.method = "POST";
    refused.path = QString::fromLatin1(server::LocalServer::kApiBasePath) + QStringLiteral("/api/auth/login");
    refused.status = 400;
    refused.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    // The message packs several parts between bars. Only the first is meant for the user, and the
    // notes checked below must show just that one.
    refused.body = R"({"success":false,"message":"当前版本已停用|force_update|https://example.com/qv.exe|true"})";
    server.http.control().addScript(refused);
    client = test::openLoginPage(QDir(other.path()).canonicalPath());
    ASSERT_FALSE(HasFailure());
    test::submitLogin(*client, QStringLiteral("demo1"));
    ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop updateDialog visible"), QStringLiteral("value true")));
    EXPECT_EQ(client->value(QStringLiteral("prop updateNotes text")), QStringLiteral("当前版本已停用"));
    EXPECT_EQ(client->ask(QStringLiteral("find updateForcedNote")), QStringLiteral("found"));
    EXPECT_EQ(client->ask(QStringLiteral("find updateLater")), QStringLiteral("missing"));
    EXPECT_EQ(
        client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/app_forced_update_dialog_1200x800.png")),
        QStringLiteral("grabbed"));
    ASSERT_EQ(client->ask(QStringLiteral("key updateDialog Escape")), QStringLiteral("pressed"));
    // A press beside the dialog, on the dimmed window around it.
    ASSERT_EQ(client->ask(QStringLiteral("click updateDialogBarrier 0.02 0.02")), QStringLiteral("clicked"));
    // Pressed twice on purpose: the second click can only succeed if the dialog is still there
    // after the first. The visible check that follows covers Escape and the barrier press as well.
    ASSERT_EQ(client->ask(QStringLiteral("click updateNow")), QStringLiteral("clicked"));
    ASSERT_EQ(client->ask(QStringLiteral("click updateNow")), QStringLiteral("clicked"));
    EXPECT_EQ(client->value(QStringLiteral("prop updateDialog visible")), QStringLiteral("true"));
    EXPECT_TRUE(client->waitFor(QStringLiteral("loginPage")));
}

// The settings page's maintenance rows and the discover tab's file row in
// one road: a node picked by hand and raced again, the cache row's size and
// its confirmation, a feedback report the server receives, and my files
// listing only the user's documents.
TEST_F(AppMaintenanceTest, TheNodeTheCacheRowFeedbackAndMyFilesFromTheirEntries) {
    // The user's documents, beside the client's own kinds of file.
    const QString documents = homePath + QStringLiteral("/documents");
    ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/folder")));
    // Of these eight names and the folder only report.pdf may be listed. Backup.DB checks that the
    // ending is matched whatever its case, and b.db-wal that the store's side files are left out
    // too.
    for (const char* name : {"a.db", "b.db-wal", "c.json", "run.log", ".hidden", "x.lock", "Backup.DB", "report.pdf"}) {
        QFile file(documents + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    }
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    // The window keeps its wide size in this test, so the tabs are those of the rail and not the
    // bottom ones.
    ASSERT_EQ(client->ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("meSettingsRow")));
    ASSERT_EQ(client->ask(QStringLiteral("click meSettingsRow")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("settingsPage")));
    ASSERT_TRUE(settled());

    // 网络设置: the switch sheet, the hand-picked mark at once, a new race.
    ASSERT_EQ(client->ask(QStringLiteral("click settingsNetworkRow")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("networkNode0"), 20000));
    EXPECT_TRUE(test::waitUntil(
        [&] { return client->value(QStringLiteral("prop networkLatency0 text")).endsWith(QStringLiteral("ms")); },
        20000));
    ASSERT_EQ(client->ask(QStringLiteral("click networkNode0")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("networkSwitchSheet")));
    ASSERT_EQ(client->ask(QStringLiteral("click networkSwitchConfirm")), QStringLiteral("clicked"));
    EXPECT_EQ(client->value(QStringLiteral("prop networkCurrentMode text")), QStringLiteral("手动选择（仅当次生效）"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("networkRerace")));
    // A new race drops the choice made by hand, so the mode must return to automatic once it is
    // over.
    ASSERT_EQ(client->ask(QStringLiteral("click networkRerace")), QStringLiteral("clicked"));
    EXPECT_TRUE(
        client->waitForAnswer(QStringLiteral("prop networkCurrentMode text"), QStringLiteral("value 自动选择"), 20000));
    ASSERT_EQ(client->ask(QStringLiteral("key networkSettingsPage Escape")), QStringLiteral("pressed"));
    EXPECT_TRUE(gone(QStringLiteral("networkSettingsPage")));

    // 清空缓存: the size of what a clean-up takes, asked before it runs.
    ASSERT_TRUE(client->waitFor(QStringLiteral("cacheCleanupRow")));
    // Every size ends in B, be it bytes or a larger unit, so this waits until a size has been
    // worked out.
    EXPECT_TRUE(test::waitUntil(
        [&] { return client->value(QStringLiteral("prop cacheSizeText text")).endsWith(QLatin1Char('B')); }));
    const QString size = client->value(QStringLiteral("prop cacheSizeText text"));
    ASSERT_EQ(client->ask(QStringLiteral("click cacheCleanupRow")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("cacheConfirmDialog")));
    // The dialog must name the size the row showed. It is then cancelled, so nothing is cleared.
    EXPECT_TRUE(client->value(QStringLiteral("prop cacheConfirmMessage text")).contains(size));
    ASSERT_EQ(client->ask(QStringLiteral("click cacheConfirmCancel")), QStringLiteral("clicked"));
    EXPECT_TRUE(gone(QStringLiteral("cacheConfirmDialog")));

    // 帮助与反馈: the text reaches the server, the page closes.
    ASSERT_EQ(client->ask(QStringLiteral("click settingsFeedbackRow")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("feedbackPage")));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(qv::test::enterText(*client, QStringLiteral("feedbackInput"), QStringLiteral("聊天列表偶尔卡顿")));
    ASSERT_EQ(client->ask(QStringLiteral("click feedbackSubmit")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::toastSays(*client, QStringLiteral("反馈已提交，请留意官方账号通知")));
    EXPECT_TRUE(gone(QStringLiteral("feedbackPage")));
    // Read after the success toast, by which time the server has taken the report, so no polling
    // is needed.
    const QList<server::ReceivedFeedback> reports = server::receivedFeedback(server.http);
    // Ends the test on any other number, since the lines below index the first report.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].content, QStringLiteral("聊天列表偶尔卡顿"));
    EXPECT_TRUE(reports[0].images.isEmpty());

    // 我的文件 from the discover tab: only the user's document.
    ASSERT_EQ(client->ask(QStringLiteral("click railTab2")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("discoverFileRow0")));
    ASSERT_EQ(client->ask(QStringLiteral("click discoverFileRow0")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("myFilesPage")));
    EXPECT_TRUE(client->waitForAnswer(QStringLiteral("prop myFilesList count"), QStringLiteral("value 1")));
    EXPECT_EQ(client->value(QStringLiteral("prop myFileName text")), QStringLiteral("report.pdf"));
}

}  // namespace
}  // namespace qv
