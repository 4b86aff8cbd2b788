/*
 * Checks the run log page: the rules for colouring and formatting lines, the filtered list kept in
 * step with a console buffer, and the sheet for choosing a staging node. Lines go into the buffer
 * at once, but the page takes them up later from the event loop, so the tests wait on its row
 * count before they read anything else. Setting a filter, by contrast, shows in the count straight
 * away. The environment tests add process-wide SDK and preferences state, set up before and reset
 * after the test.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>

#include "core/base/clock.h"
#include "core/net/node_service.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "features/settings/run_log_page_state.h"
#include "support/test_support.h"

namespace qv::settings {
namespace {

using test::waitUntil;

// The rows pin the order of the colour rules as well as the colours. "[WS] 连接失败" carries both the
// tag and a failure word and takes the failure colour, while "[WS] auth_success" takes the success
// colour and not that of the tag.
TEST(RunLogRulesTest, ColoursTimesAndHosts) {
    const struct {
        const char* text;
        const char* colour;
    } colours[] = {
        {"[WS] auth_success", "#6BCB77"},  // the success word before the tag
        {"[WS] 连接失败", "#FF6B6B"},      // failure first of all
        {"[Api] ERROR 500", "#FF6B6B"},
        {"[Node] ⚠ slow", "#FFD93D"},
        {"[Node] Warning: slow", "#FFD93D"},
        {"done ✅", "#6BCB77"},
        {"[ws_reconnect] again", "#4ECDC4"},  // the tag test ignores case
        {"x [WS] not at the start", "#CCCCCC"},
        {"║ frame line", "#9B9BFF"},
        {"╔════", "#9B9BFF"},
        {"[ChatList] plain", "#CCCCCC"},
    };
    for (const auto& c : colours) {
        EXPECT_EQ(logLineColour(QString::fromUtf8(c.text)), QString::fromLatin1(c.colour)) << c.text;
    }
    // Each part is padded with zeros, so 42 milliseconds become "042".
    EXPECT_EQ(formatLogTime(QDateTime(QDate(2026, 1, 2), QTime(9, 5, 3, 42))), QStringLiteral("09:05:03.042"));
    EXPECT_EQ(hostOfUrl(QStringLiteral("https://stage.example.com:8443/api")), QStringLiteral("stage.example.com"));
    // Text that yields no host comes back unchanged, be it plain words or an address with an
    // unclosed bracket.
    EXPECT_EQ(hostOfUrl(QStringLiteral("not a url")), QStringLiteral("not a url"));
    EXPECT_EQ(hostOfUrl(QStringLiteral("http://[::1")), QStringLiteral("http://[::1"));
}

// The buffer and the node service belong to the fixture and the page is a local of the test body,
// so the page is destroyed before the objects it points to.
class RunLogStateTest : public ::testing::Test {
protected:
    void add(const char* text) { buffer.add(QString::fromUtf8(text)); }
    ConsoleLogBuffer buffer;
    NodeService nodes;
};

TEST_F(RunLogStateTest, FilterCountCopyAndClear) {
    RunLogPageState page(&buffer, &nodes);
    EXPECT_EQ(page.countText(), QStringLiteral("0 条日志"));
    EXPECT_EQ(page.copyText(), QString());

    add("[WS] connected");
    add("[Api] ws_reconnect scheduled");
    add("[ChatList] loaded");
    ASSERT_TRUE(waitUntil([&] { return page.count() == 3; }));

    page.setFilterText(QStringLiteral("WS"));
    // Two of the three lines hold "ws" in some case, the first in its tag and the second in
    // "ws_reconnect".
    EXPECT_EQ(page.count(), 2) << "the filter ignores letter case";
    EXPECT_EQ(page.countText(), QStringLiteral("2 条日志 (已过滤)"));
    // The copied text ends with a line break, which would give an empty third part if empty parts
    // were kept.
    const QStringList copied = page.copyText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(copied.size(), 2) << "only the filtered lines are copied";
    EXPECT_TRUE(copied[0].endsWith(QStringLiteral("] [WS] connected")));
    EXPECT_TRUE(copied[0].startsWith(QLatin1Char('[')));
    EXPECT_TRUE(page.copyText().endsWith(QLatin1Char('\n')));
    // The row index counts filtered rows. Cutting at the first "] " takes off the time and leaves
    // the rest whole, including the "] " inside the line's own tag.
    EXPECT_EQ(page.lineCopyText(1).section(QStringLiteral("] "), 1), QStringLiteral("[Api] ws_reconnect scheduled"));

    page.setFilterText(QStringLiteral("nothing like it"));
    EXPECT_EQ(page.countText(), QStringLiteral("0 条日志 (已过滤)"));

    page.setFilterText(QStringLiteral("WS"));
    page.clear();
    // The buffer is emptied at once, including "[ChatList] loaded", which the filter was hiding;
    // the page's rows follow later.
    EXPECT_TRUE(buffer.entries().empty());
    ASSERT_TRUE(waitUntil([&] { return page.count() == 0; }));
    EXPECT_EQ(page.filterText(), QStringLiteral("WS")) << "the filter stays";
}

TEST_F(RunLogStateTest, ABurstOfLinesIsOneRebuildAndScrollsOnlyWithAutoScroll) {
    RunLogPageState page(&buffer, &nodes);
    QSignalSpy rebuilt(&page, &RunLogPageState::linesChanged);
    QSignalSpy scrolls(&page, &RunLogPageState::scrollToBottomRequested);
    // This first scroll has to be over before the burst, or the counts below could not tell the
    // two apart.
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 1; })) << "the first frame scrolls to the end";
    // No event is processed between these calls, so the page sees all 500 lines in one go: one
    // linesChanged, and one scroll on top of the first.
    for (int i = 0; i < 500; ++i) add("[WS] line");
    ASSERT_TRUE(waitUntil([&] { return page.count() == 500; }));
    EXPECT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(scrolls.size(), 2);

    page.setAutoScroll(false);
    add("[WS] one more");
    ASSERT_TRUE(waitUntil([&] { return page.count() == 501; }));
    EXPECT_EQ(scrolls.size(), 2) << "new lines do not move the list";
    page.setAutoScroll(true);
    EXPECT_EQ(scrolls.size(), 3) << "switching auto-scroll on jumps to the end at once";
}

// A full buffer under a filter: the lines that arrive drop the oldest ones,
// and the rows follow as removals at the start and additions at the end,
// never a reset (which would move a list whose auto-scroll is off); equal
// texts stay apart. A clear removes every row.
TEST_F(RunLogStateTest, ArrivingLinesChangeRowsAtTheEndsWithoutAReset) {
    // Every fourth line matches the filter, starting with the very first, so a quarter of the
    // capacity is shown.
    for (size_t i = 0; i < ConsoleLogBuffer::kCapacity; ++i) add(i % 4 == 0 ? "[WS] error same" : "[WS] pong");
    RunLogPageState page(&buffer, &nodes);
    page.setFilterText(QStringLiteral("ERROR"));
    ASSERT_EQ(page.count(), int(ConsoleLogBuffer::kCapacity / 4));
    QSignalSpy resets(&page, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&page, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&page, &QAbstractItemModel::rowsInserted);

    // Eight lines in: two matching ones out at the start, one in at the end.
    for (const char* text : {"[WS] pong", "[WS] pong", "[WS] pong", "[WS] pong", "[WS] pong", "[WS] pong", "[WS] pong",
                             "[WS] error same"}) {
        // The eight lines push out the eight oldest, numbers 0 to 7, of which 0 and 4 match. With
        // one match arriving, the count changes by -2 + 1 = -1.
        add(text);
    }
    ASSERT_TRUE(waitUntil([&] { return !inserted.isEmpty(); }));
    EXPECT_TRUE(resets.isEmpty());
    ASSERT_EQ(removed.size(), 1);
    // The signal's arguments are parent, first and last, so 0 and 1 mean that the two rows left in
    // a single removal.
    EXPECT_EQ(removed[0].at(1).toInt(), 0);
    EXPECT_EQ(removed[0].at(2).toInt(), 1);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0].at(1).toInt(), page.count() - 1);
    EXPECT_EQ(inserted[0].at(2).toInt(), page.count() - 1);
    EXPECT_EQ(page.count(), int(ConsoleLogBuffer::kCapacity / 4) - 1);
    const auto shown = page.visibleLines();
    // The shown texts are all alike, so the sequence number is what proves that the last row is
    // the newest line. It matches the buffer's last entry because the last line added passes the
    // filter.
    EXPECT_EQ(shown.back().sequence, buffer.entries().back().sequence);

    page.clear();
    ASSERT_TRUE(waitUntil([&] { return page.count() == 0; }));
    EXPECT_TRUE(resets.isEmpty());
    // One removal from the arriving lines and one more that takes out all remaining rows.
    EXPECT_EQ(removed.size(), 2);
}

class RunLogEnvironmentTest : public RunLogStateTest {
protected:
    // The preferences backend is a single instance for the process, so it is reset before it is
    // pointed at a file in the temporary home.
    void SetUp() override {
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesBackend::instance().resetForTests();
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home.file(QStringLiteral("prefs.json")));
    }
    // The temporary home is a member and outlives this call, so the preferences file's folder is
    // still there during the reset.
    void TearDown() override {
        PreferencesBackend::instance().resetForTests();
        ChatSdk::resetForTests();
    }
    // Fills in the id, the name and the app server address; the other fields keep their defaults.
    static QJsonObject node(const char* id, const char* name, const char* url) {
        ServerNode n;
        n.id = QString::fromLatin1(id);
        n.name = QString::fromUtf8(name);
        n.appServerUrl = QString::fromLatin1(url);
        return n.toJson();
    }
    test::TempHome home;
};

TEST_F(RunLogEnvironmentTest, TheSheetListsTheStagingNodesAndAChoiceIsKept) {
    RunLogPageState page(&buffer, &nodes);
    // The sheet is a plain map returned by value, so it has to be fetched again after each change.
    // This first one is taken before any node is known.
    QVariantMap sheet = page.environmentSheet();
    EXPECT_EQ(sheet.value("title").toString(), QStringLiteral("当前:生产 · 自动"));
    EXPECT_EQ(sheet.value("message").toString(), QStringLiteral("暂无预发布节点"));
    EXPECT_TRUE(sheet.value("actions").toStringList().isEmpty());
    EXPECT_FALSE(sheet.value("canReset").toBool());
    EXPECT_EQ(page.environmentLabel(), QStringLiteral("生产"));

    // Both listed nodes have "test" in their address, t1 in the host and t2 in the path. The
    // address of p1 has it nowhere, and p1 is left out of the sheet.
    nodes.parseCdnConfig(QJsonObject{{"nodes", QJsonArray{node("p1", "主节点", "https://api.example.com"),
                                                          node("t1", "预发一", "https://api-test.example.com/x"),
                                                          node("t2", "预发二", "http://127.0.0.1:9/test")}}});
    sheet = page.environmentSheet();
    EXPECT_EQ(sheet.value("message").toString(),
              QStringLiteral("切换后持久生效,重启仍使用该节点,直到点击\"切回生产\""));
    EXPECT_EQ(sheet.value("actions").toStringList(),
              (QStringList{QStringLiteral("预发一  ·  api-test.example.com"), QStringLiteral("预发二  ·  127.0.0.1")}));

    QSignalSpy toasts(&page, &RunLogPageState::toastRequested);
    // The index counts the sheet's actions and not the configured nodes, so 0 is t1 although p1
    // comes first in the configuration.
    test::runTask(page.applyStagingNode(0));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().at(0).toString(), QStringLiteral("已切换到预发布:预发一(下次启动仍用此节点)"));
    EXPECT_TRUE(page.staging());
    EXPECT_EQ(page.environmentLabel(), QStringLiteral("预发布"));
    // The choice is stored by node id, not by name or address.
    EXPECT_EQ(test::runTask(prefsGetString(QStringLiteral("log_staging_override_node_id"))),
              std::optional<QString>(QStringLiteral("t1")));
    sheet = page.environmentSheet();
    EXPECT_EQ(sheet.value("title").toString(), QStringLiteral("当前:预发布 · 预发一"));
    EXPECT_TRUE(sheet.value("canReset").toBool());
}

}  // namespace
}  // namespace qv::settings
