/*
 * Checks what the profile tab shows: first meConnectionLines, which maps connection values to two
 * lines and a button, then MeTabState, fed by fakes for the connection, the stored preferences and
 * the app version. The fixture keeps references into the fakes, so a test edits a value in place
 * and then calls the method that makes the tab take it up. The signal counts show which of those
 * calls redraw and which find nothing new.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/settings/me_tab_state.h"
#include "im/ws/ws_client.h"
#include "support/fake_connection_status.h"
#include "support/test_support.h"

#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::runTask;

// The round trip time, the operator mark and the node appear only while connected; the other two
// statuses ignore these values even when they are given.
TEST(MeConnectionLinesTest, EachStatusGivesItsLinesAndButton) {
    using Button = MeConnectionLines::Button;
    // Ends the status line in the connected rows, after the time and the operator mark.
    const QString fix = QStringLiteral("  fix iOS 相册权限走系统默认弹窗");
    const struct {
        WsStatus status;
        std::optional<qint64> rtt;
        QVariant isOperator;
        std::optional<QString> nodeName;
        std::optional<QString> nodeId;
        QString statusLine;
        // Name and id are joined by a hyphen, and a long id is cut to its last five characters:
        // node-0123456789 gives 56789, while abc stays whole. Without a name the word node takes
        // its place; without an id the name stands alone.
        QString nodeLine;
        Button button;
    } cases[] = {
        {WsStatus::connected,
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt,
         "WebSocket: 已连接" + fix,
         "",
         Button::none},
        {WsStatus::connected, 42, false, "华东", "abc", "WebSocket: 已连接  42ms" + fix, "华东-abc", Button::none},
        {WsStatus::connected, 7, true, "华东", "node-0123456789", "WebSocket: 已连接  7ms  运营" + fix, "华东-56789",
         Button::none},
        // Only the boolean true is an operator.
        {WsStatus::connected, 7, QStringLiteral("true"), std::nullopt, "123456789012", "WebSocket: 已连接  7ms" + fix,
         "node-89012", Button::none},
        {WsStatus::connected, std::nullopt, 1, "华东", std::nullopt, "WebSocket: 已连接" + fix, "华东", Button::none},
        {WsStatus::connecting, 42, true, "华东", "abc", "WebSocket: 连接中…", "", Button::connecting},
        {WsStatus::disconnected, std::nullopt, {}, "华东", "abc", "WebSocket: 未连接", "", Button::reconnect},
    };
    for (const auto& c : cases) {
        const MeConnectionLines lines = meConnectionLines(c.status, c.rtt, c.isOperator, c.nodeName, c.nodeId);
        EXPECT_EQ(lines.status, c.statusLine);
        EXPECT_EQ(lines.node, c.nodeLine) << c.statusLine.toStdString();
        EXPECT_EQ(lines.button, c.button) << c.statusLine.toStdString();
    }
}

class MeTabStateTest : public ::testing::Test {
protected:
    // The tab shares the fakes with the fixture, so values changed after this call still reach it.
    std::unique_ptr<MeTabState> make() { return std::make_unique<MeTabState>(connection, preferences, appVersion); }
    std::shared_ptr<test::FakeConnectionStatus> connection = std::make_shared<test::FakeConnectionStatus>();
    std::shared_ptr<test::FakeStoredPreferences> preferences = std::make_shared<test::FakeStoredPreferences>();
    std::shared_ptr<test::FakeAppVersionText> appVersion = std::make_shared<test::FakeAppVersionText>();
    // These references point into the objects created above. Members are initialised in the order
    // of declaration, so the pointers have to come first, and replacing a fake later would leave
    // its reference dangling.
    QMap<QString, QString>& prefs = preferences->values;
    QString& version = appVersion->version;
    std::optional<QVariantMap>& info = connection->info;
    WsStatus& status = connection->state;
    std::optional<qint64>& rtt = connection->rtt;
    QStringList sent() const {
        QStringList types;
        for (const QVariantMap& command : connection->commands) types.append(command.value("type").toString());
        return types;
    }
};

TEST_F(MeTabStateTest, TheHeadStartsFromTheCacheAndTakesOnlyPresentNewValues) {
    prefs = {{"displayName", "缓存名"}, {"userId", "7"}, {"avatarUrl", "a.png"}};
    auto tab = make();
    // Building the tab reads no profile: the placeholders stay until loadCachedProfile() has run,
    // although the cache is already filled.
    EXPECT_EQ(tab->nameText(), QStringLiteral("加载中..."));
    EXPECT_EQ(tab->accountText(), QStringLiteral("ID：加载中..."));
    // No version is loaded yet, so there is a gap after the V, which 2.3.1 fills further down.
    EXPECT_EQ(tab->versionLine(), QStringLiteral("当前版本V H 1.0.2"));
    runTask(tab->loadCachedProfile());
    EXPECT_EQ(tab->nameText(), QStringLiteral("缓存名"));
    EXPECT_EQ(tab->accountText(), QStringLiteral("ID：7")) << "the user id while no username is cached";
    // Cached values fill the texts but do not count as a current user; that takes a map from the
    // connection.
    EXPECT_FALSE(tab->hasCurrentUser());

    info = QVariantMap{{"displayName", "服务器名"}, {"username", "demo1"}, {"isOperator", true}};
    tab->currentUserInfoChanged();
    EXPECT_EQ(tab->nameText(), QStringLiteral("服务器名"));
    EXPECT_EQ(tab->accountText(), QStringLiteral("ID：demo1"));
    EXPECT_EQ(tab->avatarUrl(), QStringLiteral("a.png")) << "an absent key leaves the field";
    EXPECT_TRUE(tab->hasCurrentUser());

    version = QStringLiteral("2.3.1");
    runTask(tab->loadAppVersion());
    EXPECT_EQ(tab->versionLine(), QStringLiteral("当前版本V2.3.1 H 1.0.2"));
}

// A map is taken again when the connection announces a new one, even with
// the same values; asking again without a new one changes nothing.
TEST_F(MeTabStateTest, AMapIsReappliedOnlyForANewRevision) {
    info = QVariantMap{{"displayName", "名"}, {"username", "u"}, {"avatarUrl", "x.png"}};
    auto tab = make();
    tab->currentUserInfoChanged();
    QSignalSpy redraws(tab.get(), &MeTabState::profileChanged);
    // The map was already taken at the announcement above, so asking again must not redraw.
    tab->applyCurrentUserInfo();
    EXPECT_EQ(redraws.count(), 0);
    // Changed in place, which the tab cannot notice by itself; the announcement on the next line
    // makes it read the map again.
    info->insert("bio", "新签名");
    tab->currentUserInfoChanged();
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(tab->currentUser().value("bio").toString(), QStringLiteral("新签名"));
}

TEST_F(MeTabStateTest, StartAsksForTheUserInfoAndPongsOfTheSameTimeRedrawNothing) {
    auto tab = make();
    tab->start();
    EXPECT_EQ(sent(), QStringList{"getUserInfo"});
    // The button as a number; it becomes 0 once connected, the status for which the table above
    // expects no button.
    EXPECT_EQ(tab->connectionButton(), 2);
    QSignalSpy rebuilt(tab.get(), &MeTabState::connectionChanged);
    status = WsStatus::connected;
    rtt = 40;
    tab->refreshConnection();
    // Same status and same 40 ms as the call before, so the count stays at one. The change to 41
    // ms further down is enough for a second redraw.
    tab->refreshConnection();
    EXPECT_EQ(rebuilt.count(), 1);
    EXPECT_EQ(tab->connectionButton(), 0);
    rtt = 41;
    tab->refreshConnection();
    EXPECT_EQ(rebuilt.count(), 2);
    EXPECT_TRUE(tab->statusLine().startsWith(QStringLiteral("WebSocket: 已连接  41ms")));
}

}  // namespace
}  // namespace qv
