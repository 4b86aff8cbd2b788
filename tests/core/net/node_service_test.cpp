#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/net/network_monitor.h"
#include "core/net/node_service.h"
#include "net_fixture.h"

namespace qv::test {
namespace {

using server::FaultRule;
using Status = NodeService::Status;

class NodeServiceTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        scoped_ = std::make_unique<ScopedClock>(&clock_);
        api_ = makeClient();
        monitor_ = std::make_unique<NetworkMonitor>();
    }
    void TearDown() override {
        service_.reset();
        api_.reset();
        scoped_.reset();
        NetTest::TearDown();
    }

    NodeService& service() {
        if (!service_) {
            NodeServiceOptions options;
            options.builtinOssNodeListUrl = ossListUrl();
            options.builtinCdnNodeListUrl = cdnListUrl();
            options.builtinNode = builtin();
            options.api = api_.get();
            options.monitor = monitor_.get();
            options.session = ws_;
            service_ = std::make_unique<NodeService>(options);
        }
        return *service_;
    }
    QString ossListUrl() { return server().url(QStringLiteral("/config/cdn.json")); }
    QString cdnListUrl() { return server().url(QStringLiteral("/cdn/quorvane/cdn.json")); }

    ServerNode node(const QString& id, bool test = false) {
        const QString root = server().url(QLatin1Char('/') + id + (test ? QStringLiteral("-test") : QString()));
        ServerNode n;
        n.id = id;
        n.name = id;
        n.appServerUrl = root + QStringLiteral("/appserver");
        n.websocketUrl = root + QStringLiteral("/websocket");
        n.baseUrl = root;
        n.speedTestUrl = server().url(QStringLiteral("/speedtest/") + id);
        return n;
    }
    ServerNode builtin() {
        ServerNode n = node(QStringLiteral("builtin"));
        n.id = QStringLiteral("builtin-quorvane-primary");
        n.name = QStringLiteral("默认节点");
        return n;
    }
    static QJsonObject listOf(const QList<ServerNode>& nodes) {
        QJsonArray array;
        for (const ServerNode& n : nodes) {
            array.append(n.toJson());
        }
        return QJsonObject{{QStringLiteral("nodes"), array}};
    }
    void publish(const QList<ServerNode>& nodes) { server().control().setNodeList(listOf(nodes)); }
    void fault(const QString& path, void (*set)(FaultRule&)) {
        FaultRule rule;
        rule.pathPrefix = path;
        set(rule);
        server().control().addFault(rule);
    }
    void pingDelay(const QString& id, int ms) {
        FaultRule rule;
        rule.pathPrefix = QStringLiteral("/speedtest/") + id;
        rule.delayMs = ms;
        server().control().addFault(rule);
    }
    void pingFault(const QString& id, void (*set)(FaultRule&)) { fault(QStringLiteral("/speedtest/") + id, set); }
    int received(const QString& path) { return static_cast<int>(server().control().receivedFor(path).size()); }
    int pings() {
        int n = 0;
        for (const auto& r : server().control().received()) {
            n += r.path.startsWith(QStringLiteral("/speedtest/")) ? 1 : 0;
        }
        return n;
    }
    std::optional<QString> pref(const QString& key) { return PreferencesBackend::instance().getString(key); }

    static void refuse500(FaultRule& r) { r.refuseStatus = 500; }
    static void hang(FaultRule& r) { r.hang = true; }
    static void drop(FaultRule& r) { r.drop = true; }

    ManualClock clock_;
    std::unique_ptr<ScopedClock> scoped_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<NetworkMonitor> monitor_;
    std::unique_ptr<NodeService> service_;
    // The connection the applied nodes' addresses go to.
    std::shared_ptr<FakeRealtimeSession> ws_ = std::make_shared<FakeRealtimeSession>();
};

TEST_F(NodeServiceTest, TheFirstCandidateFailsAndTheSecondsListIsStored) {
    fault(QStringLiteral("/config/cdn.json"), refuse500);
    runTask(service().loadCdnConfig());

    ASSERT_TRUE(pref(QStringLiteral("cdn_config_json")));
    EXPECT_EQ(QJsonDocument::fromJson(pref(QStringLiteral("cdn_config_json"))->toUtf8()).object(),
              server().server().nodeListDocument());
    EXPECT_EQ(pref(QStringLiteral("cdn_config_last_success_url")), cdnListUrl());
    EXPECT_FALSE(pref(QStringLiteral("cdn_config_previous_success_url")));
    EXPECT_EQ(pref(QStringLiteral("cdn_config_oss_url")), server().url(QStringLiteral("/oss")));
    EXPECT_EQ(OssUrlHelper::instance().primaryEndpoint(), server().url(QStringLiteral("/oss")));
    ASSERT_EQ(service().nodes().size(), 1);
    EXPECT_EQ(service().nodes().first().id, QStringLiteral("local-primary"));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] cdn.json returned 500: ") + ossListUrl()));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] cdn.json fetch success: ") + cdnListUrl()));
    const auto asked = server().control().receivedFor(QStringLiteral("/config/cdn.json"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().query, QStringLiteral("t=%1").arg(clock_.nowMs()));

    // The next load tries the list's object-storage address first.
    runTask(service().loadCdnConfig());
    EXPECT_EQ(received(QStringLiteral("/oss/config/cdn.json")), 1);
    EXPECT_EQ(pref(QStringLiteral("cdn_config_last_success_url")),
              server().url(QStringLiteral("/oss/config/cdn.json")));
    EXPECT_EQ(pref(QStringLiteral("cdn_config_previous_success_url")), cdnListUrl());
}

TEST_F(NodeServiceTest, AListThatDoesNotParseIsNeitherCachedNorUsed) {
    server().control().setNodeList(QJsonObject{{QStringLiteral("nodes"), QStringLiteral("broken")}});
    runTask(service().init());
    EXPECT_FALSE(pref(QStringLiteral("cdn_config_json")));
    EXPECT_EQ(service().currentNode(), builtin());
    EXPECT_EQ(service().status(), Status::connected);
    EXPECT_TRUE(consoleHas(QStringLiteral("reason=empty_nodes")));
    EXPECT_EQ(api_->http().baseUrl(), builtin().appServerUrl);
}

TEST_F(NodeServiceTest, AGoodCacheIsAppliedAtOnceAndOutlivesFailedOrBrokenDownloads) {
    const QString cached = QString::fromUtf8(QJsonDocument(listOf({node(QStringLiteral("A"))})).toJson());
    PreferencesBackend::instance().setString(QStringLiteral("cdn_config_json"), cached);
    fault(QStringLiteral("/config/cdn.json"), refuse500);
    server().control().setNodeList(QJsonObject{{QStringLiteral("china"), 5}});
    runTask(service().loadCdnConfig());

    EXPECT_EQ(api_->http().baseUrl(), node(QStringLiteral("A")).appServerUrl);
    ASSERT_EQ(service().nodes().size(), 1);
    EXPECT_EQ(service().nodes().first().id, QStringLiteral("A"));
    EXPECT_EQ(pref(QStringLiteral("cdn_config_json")), cached);
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 从缓存加载 cdn.json")));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 缓存立即应用节点: A")));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] all cdn.json fetch attempts failed, using cache: ")));
}

TEST_F(NodeServiceTest, StartUpVerifiesTheFirstProductionNodeWithoutARace) {
    publish({node(QStringLiteral("T"), true), node(QStringLiteral("A")), node(QStringLiteral("B")),
             node(QStringLiteral("C"))});
    pingDelay(QStringLiteral("A"), 50);
    pingDelay(QStringLiteral("B"), 300);
    pingFault(QStringLiteral("C"), hang);
    runTask(service().init());
    EXPECT_EQ(service().status(), Status::connected);
    ASSERT_TRUE(service().currentNode());
    EXPECT_EQ(service().currentNode()->id, QStringLiteral("A"));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 跳过测速路径首节点验证通过: A")));
    EXPECT_FALSE(consoleHas(QStringLiteral("赛马测速开始")));
    EXPECT_EQ(pings(), 1);
    EXPECT_EQ(ws_->wsUrl(), QStringLiteral("ws://127.0.0.1:%1/A/websocket/v3").arg(server().port()));
}

TEST_F(NodeServiceTest, WhenTheFirstNodeFailsTheFastestNodeWinsTheRace) {
    publish({node(QStringLiteral("C")), node(QStringLiteral("A")), node(QStringLiteral("B"))});
    // B has not answered when A does, whatever the machine's load: a real
    // delay of B's would let a slow start of A's test lose the race.
    pingDelay(QStringLiteral("A"), 50);
    pingFault(QStringLiteral("B"), hang);
    pingFault(QStringLiteral("C"), hang);
    auto init = start(service().init());
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("/speedtest/C")) == 1; }));
    clock_.advance(5000);  // the verification's bound
    ASSERT_TRUE(waitUntil([&] { return init->done; }));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 验证 C 失败: ")));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 跳过测速路径首节点验证失败，回退到赛马")));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 赛马测速开始，候选节点 3 个")));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 赛马胜出节点: A")));
    EXPECT_TRUE(log().has(QStringLiteral("INFO"), QStringLiteral("node speed test done")));
    ASSERT_TRUE(service().currentNode());
    EXPECT_EQ(service().currentNode()->id, QStringLiteral("A"));
    EXPECT_EQ(service().status(), Status::connected);
    EXPECT_EQ(api_->http().baseUrl(), node(QStringLiteral("A")).appServerUrl);
}

TEST_F(NodeServiceTest, WhenNoNodeAnswersTheBuiltinNodeIsApplied) {
    publish({node(QStringLiteral("A")), node(QStringLiteral("B")), node(QStringLiteral("T"), true)});
    pingFault(QStringLiteral("A"), drop);
    pingFault(QStringLiteral("B"), drop);
    runTask(service().init());
    EXPECT_EQ(service().currentNode(), builtin());
    EXPECT_EQ(service().status(), Status::connected);
    EXPECT_FALSE(service().manualSelection());
    EXPECT_TRUE(log().has(QStringLiteral("WARN"), QStringLiteral("node speed test failed")));
    EXPECT_TRUE(log().has(QStringLiteral("WARN"), QStringLiteral("builtin fallback node applied")));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 使用内置兜底节点: 默认节点 reason=speed_test_failed")));
    EXPECT_EQ(api_->http().baseUrl(), builtin().appServerUrl);
    EXPECT_EQ(currentApiBaseUrl(), builtin().appServerUrl);
    EXPECT_EQ(ws_->wsUrl(), websocketUrlForNode(builtin().websocketUrl) + QStringLiteral("/v3"));
}

TEST_F(NodeServiceTest, StartUpIsBoundedByEightSeconds) {
    fault(QStringLiteral("/config/cdn.json"), hang);
    fault(QStringLiteral("/cdn/quorvane/cdn.json"), hang);
    auto init = start(service().init());
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("/config/cdn.json")) == 1; }));
    clock_.advance(7999);
    EXPECT_FALSE(init->done);
    clock_.advance(1);
    ASSERT_TRUE(waitUntil([&] { return init->done; }));
    EXPECT_EQ(service().currentNode(), builtin());
    EXPECT_EQ(service().status(), Status::connected);
    EXPECT_TRUE(consoleHas(QStringLiteral("reason=init_timeout")));
}

TEST_F(NodeServiceTest, TheNodesAreRacedAgainTwoSecondsAfterTheNetworkReturns) {
    publish({node(QStringLiteral("A"))});
    runTask(service().loadCdnConfig());
    // A node that refuses every connection. The port stays held by this
    // test: a port merely closed again could be taken by another test's
    // server running at the same time.
    ServerNode dead = node(QStringLiteral("dead"));
    QTcpServer refusing;
    ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&refusing, &QTcpServer::newConnection, &refusing, [&refusing] {
        while (QTcpSocket* socket = refusing.nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    dead.speedTestUrl = QStringLiteral("http://127.0.0.1:%1/ping").arg(refusing.serverPort());
    service().selectNodeManually(dead);
    EXPECT_EQ(service().status(), Status::connecting);
    ASSERT_TRUE(waitUntil([&] { return service().status() == Status::unavailable; }));

    monitor_->report({NetworkConnectivityType::none});
    EXPECT_EQ(clock_.pendingTimers(), 0);
    monitor_->report({NetworkConnectivityType::wifi});
    clock_.advance(1000);
    monitor_->report({NetworkConnectivityType::none, NetworkConnectivityType::ethernet});
    clock_.advance(1999);
    EXPECT_FALSE(consoleHas(QStringLiteral("网络恢复")));
    clock_.advance(1);
    EXPECT_EQ(consoleCount(QStringLiteral("[NodeService] 网络恢复，重新赛马")), 1);
    ASSERT_TRUE(waitUntil([&] { return service().status() == Status::connected; }));
    EXPECT_EQ(service().currentNode()->id, QStringLiteral("A"));

    monitor_->report({NetworkConnectivityType::wifi});  // connected: nothing to do
    EXPECT_EQ(clock_.pendingTimers(), 0);
}

TEST_F(NodeServiceTest, AStoredStagingNodeIsAppliedWithoutASpeedTestAndAMissingOneIsForgotten) {
    const QList<ServerNode> nodes{node(QStringLiteral("A")), node(QStringLiteral("S"), true)};
    publish(nodes);
    PreferencesBackend::instance().setString(QStringLiteral("cdn_config_json"),
                                             QString::fromUtf8(QJsonDocument(listOf(nodes)).toJson()));
    PreferencesBackend::instance().setString(QStringLiteral("log_staging_override_node_id"), QStringLiteral("S"));
    runTask(service().init());
    // The cached list did not apply its first node over the pinned one.
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 跳过首个节点应用:有持久化预发布覆盖待处理")));
    EXPECT_EQ(service().currentNode()->id, QStringLiteral("S"));
    EXPECT_TRUE(service().manualSelection());
    EXPECT_EQ(service().status(), Status::connected);
    EXPECT_EQ(pings(), 0);
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 应用持久化预发布节点: S")));

    service_.reset();
    PreferencesBackend::instance().setString(QStringLiteral("log_staging_override_node_id"), QStringLiteral("gone"));
    runTask(service().init());
    EXPECT_FALSE(pref(QStringLiteral("log_staging_override_node_id")));
    EXPECT_TRUE(consoleHas(QStringLiteral("[NodeService] 持久化覆盖节点 gone 不存在,清除并走正常流程")));
    EXPECT_EQ(service().currentNode()->id, QStringLiteral("A"));
}

TEST_F(NodeServiceTest, ApplyingANodeMovesBothUrlsAndReconnectsOnlyOnChange) {
    const ServerNode a = node(QStringLiteral("A"));
    service().applyNode(a);
    EXPECT_EQ(currentApiBaseUrl(), a.appServerUrl);
    EXPECT_EQ(api_->http().baseUrl(), a.appServerUrl);
    EXPECT_EQ(ws_->wsUrl(), QStringLiteral("ws://127.0.0.1:%1/A/websocket/v3").arg(server().port()));
    EXPECT_EQ(ws_->reconnects, 1);
    service().applyNode(a);
    EXPECT_EQ(ws_->reconnects, 1);
    ASSERT_TRUE(waitUntil([&] { return pref(QStringLiteral("cdn_fallback_base_url")) == a.appServerUrl; }));
    EXPECT_FALSE(service().currentNode().has_value());  // applying does not select
}

TEST_F(NodeServiceTest, InsecureAddressesAreNeverUsed) {
    QJsonObject list = listOf({node(QStringLiteral("A"))});
    QJsonArray nodes = list.value(QStringLiteral("nodes")).toArray();
    nodes.prepend(QJsonObject{{QStringLiteral("id"), QStringLiteral("evil")},
                              {QStringLiteral("appServerUrl"), QStringLiteral("http://evil.example/appserver")}});
    list.insert(QStringLiteral("nodes"), nodes);
    list.insert(QStringLiteral("oss_url"), QStringLiteral("http://evil.example/oss"));
    server().control().setNodeList(list);
    runTask(service().loadCdnConfig());
    ASSERT_EQ(service().nodes().size(), 1);
    EXPECT_EQ(service().nodes().first().id, QStringLiteral("A"));
    EXPECT_FALSE(pref(QStringLiteral("cdn_config_oss_url")));
    EXPECT_TRUE(OssUrlHelper::instance().primaryEndpoint().isEmpty());

    PreferencesBackend::instance().setString(QStringLiteral("cdn_fallback_base_url"),
                                             QStringLiteral("http://evil.example/appserver"));
    const QString before = api_->http().baseUrl();
    runTask(service().applyCachedFallbackBase());
    EXPECT_EQ(api_->http().baseUrl(), before);
}

TEST_F(NodeServiceTest, SpeedTestAllReportsEveryProductionNode) {
    publish({node(QStringLiteral("A")), node(QStringLiteral("B")), node(QStringLiteral("T"), true)});
    pingFault(QStringLiteral("B"), drop);
    runTask(service().loadCdnConfig());
    const QMap<QString, qint64> latencies = runTask(service().speedTestAll());
    EXPECT_EQ(latencies.keys(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_GE(latencies.value(QStringLiteral("A")), 0);
    EXPECT_EQ(latencies.value(QStringLiteral("B")), -1);
}

TEST_F(NodeServiceTest, AUserReconnectWithoutAnAddressFallsBackToTheBuiltinNode) {
    runTask(service().userInitiatedReconnect());
    EXPECT_TRUE(consoleHas(QStringLiteral("[WS] userInitiatedReconnect | wsUrl.isEmpty=true")));
    EXPECT_TRUE(consoleHas(QStringLiteral("reason=manual_reconnect_empty_ws")));
    EXPECT_FALSE(ws_->wsUrl().isEmpty());
    EXPECT_EQ(ws_->reconnects, 2);  // the new address, then the reconnect asked for
}

TEST_F(NodeServiceTest, StatusTexts) {
    EXPECT_EQ(NodeService::statusText(Status::unknown), QStringLiteral("NodeStatus.unknown"));
    EXPECT_EQ(NodeService::statusText(Status::connected), QStringLiteral("NodeStatus.connected"));
    EXPECT_EQ(service().status(), Status::unknown);
}

}  // namespace
}  // namespace qv::test
