/*
 * Checks the wording and colours of node latencies on their own, then the network settings page
 * state over a real node service. SetUp points the service at the local server, hands it three
 * nodes and has the server drop node B's speed test, which leaves A as the one listed node that
 * answers. The page test is a single sequence, each step starting from the state the last one
 * left: load, pick by hand, return to automatic, tap automatic again. Work that finishes later is
 * awaited through the page's or the service's own state.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/net/network_monitor.h"
#include "core/net/node_service.h"
#include "core/net/net_fixture.h"
#include "features/settings/network_settings_page_state.h"

namespace qv::settings {
namespace {

using test::runTask;
using test::waitUntil;

TEST(NetworkLatencyRulesTest, TextAndColourOfEachResult) {
    // The expected colours come from latencyColour itself, so the test fixes where the bands
    // change and not the exact shades: 0 to 199 is green, 200 to 499 orange, 500 and up red.
    const QString green = latencyColour(0);
    const QString orange = latencyColour(200);
    const QString red = latencyColour(500);
    const QString grey = latencyColour(std::nullopt);
    EXPECT_NE(green, orange);
    EXPECT_NE(orange, red);
    EXPECT_NE(red, grey);
    EXPECT_NE(green, grey);
    // A known result wins over a running measurement: 499 with measuring set still reads "499ms",
    // and -1 reads as a timeout either way. The measuring flag matters just where there is no
    // result yet.
    const struct {
        std::optional<qint64> latency;
        bool measuring;
        const char* text;
        QString colour;
    } cases[] = {
        {85, false, "85ms", green},      {199, false, "199ms", green},
        {200, false, "200ms", orange},   {499, true, "499ms", orange},
        {500, false, "500ms", red},      {-1, false, "超时", grey},
        {-1, true, "超时", grey},        {std::nullopt, true, "测速中...", grey},
        {std::nullopt, false, "", grey},
    };
    for (const auto& c : cases) {
        const QString at = c.latency ? QString::number(*c.latency) : QStringLiteral("none");
        EXPECT_EQ(latencyText(c.latency, c.measuring), QString::fromUtf8(c.text)) << at.toStdString();
        EXPECT_EQ(latencyColour(c.latency), c.colour) << at.toStdString();
    }
}

// The page over a real node service and the local server's three nodes on
// loopback: two production nodes (one whose speed test fails) and a test
// node, which the page never lists.
class NetworkSettingsPageTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        api_ = makeClient();
        monitor_ = std::make_unique<NetworkMonitor>();
        NodeServiceOptions options;
        options.builtinOssNodeListUrl = server().url(QStringLiteral("/config/cdn.json"));
        options.builtinCdnNodeListUrl = server().url(QStringLiteral("/cdn/quorvane/cdn.json"));
        options.builtinNode = node(QStringLiteral("builtin"), QStringLiteral("默认节点"));
        options.api = api_.get();
        options.monitor = monitor_.get();
        nodes_ = std::make_unique<NodeService>(options);
        QJsonArray list;
        list.append(node(QStringLiteral("A"), QStringLiteral("上海")).toJson());
        list.append(node(QStringLiteral("B"), QStringLiteral("香港")).toJson());
        ServerNode staging = node(QStringLiteral("T"), QStringLiteral("预发布"));
        staging.appServerUrl = server().url(QStringLiteral("/T-test/appserver"));
        list.append(staging.toJson());
        server().control().setNodeList(QJsonObject{{QStringLiteral("nodes"), list}});
        // Dropping the reply gives B a failed measurement, the -1 case, rather than a slow one.
        // The prefix leaves the speed test of A untouched.
        server::FaultRule failing;
        failing.pathPrefix = QStringLiteral("/speedtest/B");
        failing.drop = true;
        server().control().addFault(failing);
    }
    void TearDown() override {
        // The service was given raw pointers to the client and the monitor, so it goes first,
        // while both still exist.
        nodes_.reset();
        api_.reset();
        NetTest::TearDown();
    }
    ServerNode node(const QString& id, const QString& name) {
        ServerNode n;
        n.id = id;
        n.name = name;
        n.appServerUrl = server().url(QLatin1Char('/') + id + QStringLiteral("/appserver"));
        n.websocketUrl = server().url(QLatin1Char('/') + id + QStringLiteral("/websocket"));
        n.baseUrl = server().url(QLatin1Char('/') + id);
        n.speedTestUrl = server().url(QStringLiteral("/speedtest/") + id);
        return n;
    }
    // An index past the end gives an empty map, so a missing row shows up as empty texts and not
    // as a crash.
    static QVariantMap row(const NetworkSettingsPageState& page, int index) {
        return page.nodes().value(index).toMap();
    }

    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<NetworkMonitor> monitor_;
    std::unique_ptr<NodeService> nodes_;
};

TEST_F(NetworkSettingsPageTest, AFailingNodeTimesOutAndAHandPickedNodeShowsAtOnceUntilARace) {
    NetworkSettingsPageState page(nodes_.get());
    EXPECT_TRUE(page.loading());
    runTask(page.reloadNodes());
    EXPECT_FALSE(page.loading());
    EXPECT_FALSE(page.measuring());
    ASSERT_EQ(page.nodes().size(), 2) << "the test node is not offered";
    EXPECT_EQ(row(page, 0).value("name").toString(), QStringLiteral("上海"));
    // The measured time differs from run to run, so just the unit is compared.
    EXPECT_TRUE(row(page, 0).value("latencyText").toString().endsWith(QStringLiteral("ms")));
    EXPECT_EQ(row(page, 1).value("latencyText").toString(), QStringLiteral("超时"));
    EXPECT_EQ(row(page, 1).value("latencyColour").toString(), latencyColour(-1));
    EXPECT_FALSE(page.manual());
    EXPECT_EQ(page.switchTitle(1), QStringLiteral("切换到 香港"));

    // "确认切换" does not wait for the node's check.
    page.selectNode(1);
    EXPECT_EQ(page.currentName(), QStringLiteral("香港"));
    EXPECT_TRUE(page.manual());
    EXPECT_TRUE(row(page, 1).value("current").toBool());
    EXPECT_FALSE(row(page, 0).value("current").toBool());
    // Lets the check started by selectNode finish before the race below begins.
    EXPECT_TRUE(waitUntil([&] { return nodes_->status() != NodeService::Status::connecting; }));

    // A tap on the automatic row while the choice is manual races again;
    // the fastest (the only one answering) becomes current.
    page.chooseAutomatic();
    // Measuring is already on when chooseAutomatic returns. Without that, the wait on the next
    // line could pass before the race had begun.
    EXPECT_TRUE(page.measuring());
    EXPECT_TRUE(waitUntil([&] { return !page.measuring(); }));
    EXPECT_FALSE(page.manual());
    EXPECT_EQ(page.currentName(), QStringLiteral("上海"));
    EXPECT_EQ(row(page, 1).value("latencyText").toString(), QStringLiteral("超时"));

    // Under the automatic choice that row does nothing.
    page.chooseAutomatic();
    EXPECT_FALSE(page.measuring());
}

}  // namespace
}  // namespace qv::settings
