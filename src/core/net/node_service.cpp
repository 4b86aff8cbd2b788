#include "core/net/node_service.h"

#include <QMetaEnum>

#include "core/base/spawn.h"
#include "core/base/with_timeout.h"
#include "core/logging/im_logger.h"
#include "core/net/api_client.h"
#include "core/net/network_monitor.h"
#include "core/net/node_preferences.h"
#include "core/net/oss_url_helper.h"
#include "core/net/transport_security.h"
#include "core/net/realtime_session.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"

namespace qv {
namespace {

const QString kWs = QStringLiteral("IM_WS");

// The state of one race: the first reachable node decides; when every test
// failed, or the bound passed, the answer is none.
struct RaceState {
    SharedFlight<std::optional<ServerNode>> flight;
    int outstanding = 0;
    Timer bound;

    void decide(std::optional<ServerNode> winner) {
        if (flight.isDone()) {
            return;
        }
        bound.cancel();
        flight.resolve(std::move(winner));
    }
};

QCoro::Task<void> runRaceEntry(std::shared_ptr<RaceState> race, ServerNode node, ProbeLimits limits) {
    const SpeedTestResult result = co_await speedTestNode(node, limits);
    if (result.reachable) {
        race->decide(node);
    } else if (--race->outstanding == 0) {
        race->decide(std::nullopt);
    }
}

}  // namespace

NodeService& NodeService::instance() {
    static NodeService* service = new NodeService();  // lives for the process
    return *service;
}

NodeService::NodeService(NodeServiceOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      builtinNode_(options_.builtinNode.value_or(builtinFallbackNode())) {
    if (!options_.session) {
        options_.session = std::make_shared<UnconnectedSession>();
    }
    watchConnectivity();
}

void NodeService::attach(std::shared_ptr<RealtimeSession> session) {
    options_.session = session ? std::move(session) : std::make_shared<UnconnectedSession>();
}

NodeService::~NodeService() = default;

ApiClient& NodeService::api() const { return options_.api ? *options_.api : ApiClient::instance(); }
OssUrlHelper& NodeService::oss() const { return options_.oss ? *options_.oss : OssUrlHelper::instance(); }

QString NodeService::statusText(Status status) {
    return QStringLiteral("NodeStatus.") +
           QLatin1String(QMetaEnum::fromType<Status>().valueToKey(static_cast<int>(status)));
}

void NodeService::setStatus(Status status) {
    if (status_ == status) {
        return;
    }
    status_ = status;
    Q_EMIT statusChanged(status);
}

QList<ServerNode> NodeService::productionNodes() const {
    QList<ServerNode> production;
    for (const ServerNode& node : nodes_) {
        if (!node.isTestNode()) {
            production.append(node);
        }
    }
    return production;
}

std::optional<ServerNode> NodeService::firstProductionOrAny() const {
    const QList<ServerNode> production = productionNodes();
    if (!production.isEmpty()) {
        return production.first();
    }
    if (!nodes_.isEmpty()) {
        return nodes_.first();
    }
    return std::nullopt;
}

void NodeService::applyNode(const ServerNode& node) {
    api().applyBaseUrl(node.appServerUrl);
    ChatSdk::instance();
    spawn(prefsSetString(node_prefs::fallbackBaseUrl, node.appServerUrl),
          QStringLiteral("store cdn_fallback_base_url"));
    session().setBaseUrl(websocketUrlForNode(node.websocketUrl));
}

QCoro::Task<void> NodeService::init() {
    if (initialised_) {
        co_return;
    }
    initialised_ = true;
    watchConnectivity();
    setStatus(Status::connecting);
    consoleLog(QStringLiteral("[NodeService] 开始初始化..."));
    const auto alive = guard_.token();
    const bool inTime = co_await withTimeout(initSteps(), options_.initBoundMs);
    if (alive && !inTime) {
        // The steps go on; a node they apply later replaces this one.
        applyBuiltinFallback(QStringLiteral("init_timeout"));
    }
}

QCoro::Task<void> NodeService::initSteps() {
    const auto alive = guard_.token();
    ChatSdk::instance();
    pendingStagingOverrideId_ = co_await node_prefs::readText(node_prefs::stagingOverrideNodeId);
    if (!alive) co_return;
    co_await applyCachedFallbackBase();
    if (!alive) co_return;
    co_await loadCdnConfig();
    if (!alive) co_return;
    if (nodes_.isEmpty()) {
        applyBuiltinFallback(QStringLiteral("empty_nodes"));
        co_return;
    }
    const bool pinned = co_await applyPendingStagingOverride();
    if (pinned) {
        if (alive) setStatus(Status::connected);
        co_return;
    }
    if (!alive) co_return;
    const std::optional<ServerNode> first = firstProductionOrAny();
    currentNode_ = first;
    applyNode(*first);
    const bool verified = co_await verifyCurrentNode();
    if (!alive) co_return;
    if (verified) {
        consoleLog(QStringLiteral("[NodeService] 跳过测速路径首节点验证通过: ") + first->name);
        setStatus(Status::connected);
        co_return;
    }
    consoleLog(QStringLiteral("[NodeService] 跳过测速路径首节点验证失败，回退到赛马"));
    co_await raceNodes();
}

void NodeService::applyFirstCachedNode() {
    if (pendingStagingOverrideId_ && !pendingStagingOverrideId_->isEmpty()) {
        consoleLog(QStringLiteral("[NodeService] 跳过首个节点应用:有持久化预发布覆盖待处理"));
        return;
    }
    if (const std::optional<ServerNode> node = firstProductionOrAny()) {
        applyNode(*node);
        consoleLog(QStringLiteral("[NodeService] 缓存立即应用节点: ") + node->name);
    }
}

QCoro::Task<void> NodeService::applyCachedFallbackBase() {
    const auto alive = guard_.token();
    const std::optional<QString> url = co_await node_prefs::readText(node_prefs::fallbackBaseUrl);
    if (!alive || !url || url->isEmpty()) {
        co_return;
    }
    if (!isAllowedTransportUrl(*url)) {
        consoleLog(QStringLiteral("[NodeService] cached fallback base refused (not https or loopback): ") + *url);
        co_return;
    }
    api().setBaseUrl(*url);
    consoleLog(QStringLiteral("[NodeService] 应用缓存兜底地址: ") + *url);
}

QCoro::Task<bool> NodeService::applyPendingStagingOverride() {
    if (!pendingStagingOverrideId_ || pendingStagingOverrideId_->isEmpty()) {
        co_return false;
    }
    const QString id = *pendingStagingOverrideId_;
    for (const ServerNode& node : nodes_) {
        if (node.id == id) {
            currentNode_ = node;
            manualSelection_ = true;
            applyNode(node);
            pendingStagingOverrideId_.reset();
            ImLogger::instance().info(kWs, QStringLiteral("persistent staging override applied"),
                                      {{QStringLiteral("nodeId"), node.id}, {QStringLiteral("name"), node.name}});
            consoleLog(QStringLiteral("[NodeService] 应用持久化预发布节点: ") + node.name);
            co_return true;
        }
    }
    consoleLog(QStringLiteral("[NodeService] 持久化覆盖节点 ") + id + QStringLiteral(" 不存在,清除并走正常流程"));
    ChatSdk::instance();
    const auto alive = guard_.token();
    co_await prefsRemove(node_prefs::stagingOverrideNodeId);
    if (alive) {
        pendingStagingOverrideId_.reset();
    }
    co_return false;
}

QCoro::Task<void> NodeService::applyStagingOverride(ServerNode node) {
    currentNode_ = node;
    manualSelection_ = true;
    applyNode(node);
    setStatus(Status::connected);
    ChatSdk::instance();
    co_await prefsSetString(node_prefs::stagingOverrideNodeId, node.id);
    ImLogger::instance().info(kWs, QStringLiteral("persistent staging override set"),
                              {{QStringLiteral("nodeId"), node.id}, {QStringLiteral("name"), node.name}});
    consoleLog(QStringLiteral("[NodeService] 持久化预发布覆盖: ") + node.name);
}

QCoro::Task<void> NodeService::resetToProduction() {
    const auto alive = guard_.token();
    manualSelection_ = false;
    ChatSdk::instance();
    co_await prefsRemove(node_prefs::stagingOverrideNodeId);
    if (!alive) co_return;
    pendingStagingOverrideId_.reset();
    co_await loadCdnConfig();
    if (!alive) co_return;
    if (!productionNodes().isEmpty()) {
        co_await raceNodes();
    }
}

void NodeService::selectNodeManually(const ServerNode& node) {
    currentNode_ = node;
    manualSelection_ = true;
    applyNode(node);
    setStatus(Status::connecting);
    consoleLog(QStringLiteral("[NodeService] 手动选择节点: ") + node.name);
    spawn(finishManualSelection(node), QStringLiteral("manual node verification"));
}

QCoro::Task<void> NodeService::finishManualSelection(ServerNode) {
    const auto alive = guard_.token();
    const bool verified = co_await verifyCurrentNode();
    if (alive) {
        setStatus(verified ? Status::connected : Status::unavailable);
    }
}

QCoro::Task<void> NodeService::raceNodes() {
    if (nodes_.isEmpty()) {
        applyBuiltinFallback(QStringLiteral("auto_select_empty"));
        co_return;
    }
    if (autoSelectSingleProductionNode()) {
        co_return;
    }
    const QList<ServerNode> candidates = productionNodes();
    ImLogger::instance().info(kWs, QStringLiteral("node speed test start"),
                              {{QStringLiteral("nodeCount"), candidates.size()}});
    consoleLog(QStringLiteral("[NodeService] 赛马测速开始，候选节点 ") + QString::number(candidates.size()) +
               QStringLiteral(" 个"));
    const auto alive = guard_.token();
    const std::optional<ServerNode> winner = co_await raceFirstReachable(candidates);
    if (!alive) co_return;
    if (!winner) {
        ImLogger::instance().warn(kWs, QStringLiteral("node speed test failed"),
                                  {{QStringLiteral("nodeCount"), candidates.size()}});
        applyBuiltinFallback(QStringLiteral("speed_test_failed"));
        co_return;
    }
    currentNode_ = winner;
    applyNode(*winner);
    setStatus(Status::connected);
    ImLogger::instance().info(kWs, QStringLiteral("node speed test done"),
                              {{QStringLiteral("winner"), winner->name}, {QStringLiteral("winnerId"), winner->id}});
    consoleLog(QStringLiteral("[NodeService] 赛马胜出节点: ") + winner->name);
}

bool NodeService::autoSelectSingleProductionNode() {
    const QList<ServerNode> production = productionNodes();
    if (manualSelection_ || production.size() != 1 || (currentNode_ && currentNode_->id == production.first().id)) {
        return false;
    }
    currentNode_ = production.first();
    applyNode(*currentNode_);
    setStatus(Status::connected);
    consoleLog(QStringLiteral("[NodeService] 仅有一个生产节点，自动选中: ") + currentNode_->name);
    return true;
}

QCoro::Task<std::optional<ServerNode>> NodeService::raceFirstReachable(QList<ServerNode> candidates) {
    if (candidates.isEmpty()) {
        co_return std::nullopt;
    }
    auto race = std::make_shared<RaceState>();
    race->outstanding = static_cast<int>(candidates.size());
    std::weak_ptr<RaceState> weak = race;
    race->bound = Clock::instance().singleShot(options_.raceBoundMs, [weak] {
        if (auto r = weak.lock()) {
            r->decide(std::nullopt);
        }
    });
    // Losing tests are not cancelled: they finish on their own and their
    // results go nowhere.
    for (const ServerNode& node : candidates) {
        runRaceEntry(race, node, options_.probe);
    }
    std::shared_ptr<SharedFlight<std::optional<ServerNode>>> flight(race, &race->flight);
    co_return co_await flight->wait();
}

QCoro::Task<bool> NodeService::verifyCurrentNode() {
    if (!currentNode_) {
        co_return false;
    }
    const ServerNode node = *currentNode_;
    const std::optional<SpeedTestResult> result =
        co_await withTimeout(speedTestNode(node, options_.probe), options_.verifyBoundMs);
    if (result && result->reachable) {
        co_return true;
    }
    const QString error = result ? result->error : QStringLiteral("timed out after %1 ms").arg(options_.verifyBoundMs);
    consoleLog(QStringLiteral("[NodeService] 验证 ") + node.name + QStringLiteral(" 失败: ") + error);
    co_return false;
}

void NodeService::applyBuiltinFallback(const QString& reason) {
    currentNode_ = builtinNode_;
    manualSelection_ = false;
    applyNode(builtinNode_);
    setStatus(Status::connected);
    ImLogger::instance().warn(kWs, QStringLiteral("builtin fallback node applied"),
                              {{QStringLiteral("reason"), reason}});
    consoleLog(QStringLiteral("[NodeService] 使用内置兜底节点: ") + builtinNode_.name + QStringLiteral(" reason=") +
               reason);
}

QCoro::Task<QMap<QString, qint64>> NodeService::speedTestAll() {
    const QList<ServerNode> production = productionNodes();
    const ProbeLimits limits = options_.probe;
    // All tests start at once; awaiting them in turn takes as long as the slowest.
    std::vector<QCoro::Task<SpeedTestResult>> tests;
    tests.reserve(production.size());
    for (const ServerNode& node : production) {
        tests.push_back(speedTestNode(node, limits));
    }
    QMap<QString, qint64> latencies;
    for (qsizetype i = 0; i < production.size(); ++i) {
        const SpeedTestResult result = co_await std::move(tests[static_cast<size_t>(i)]);
        latencies.insert(production[i].id, result.reachable ? result.elapsedMs : -1);
    }
    co_return latencies;
}

void NodeService::watchConnectivity() {
    if (connectivityWatchStarted_ || !ChatSdk::isInitialized()) {
        return;
    }
    connectivityWatchStarted_ = true;
    NetworkMonitor& monitor = options_.monitor ? *options_.monitor : NetworkMonitor::instance();
    connect(&monitor, &NetworkMonitor::connectivityChanged, this,
            [this](const QList<NetworkConnectivityType>& kinds) { onConnectivityChanged(kinds); });
}

void NodeService::onConnectivityChanged(const QList<NetworkConnectivityType>& kinds) {
    if (status_ != Status::unavailable) {
        return;
    }
    const bool online = std::any_of(kinds.begin(), kinds.end(),
                                    [](NetworkConnectivityType k) { return k != NetworkConnectivityType::none; });
    if (!online) {
        return;
    }
    reraceTimer_ = Clock::instance().singleShot(options_.reraceDelayMs, [this] {
        if (status_ != Status::unavailable) {
            return;
        }
        consoleLog(QStringLiteral("[NodeService] 网络恢复，重新赛马"));
        setStatus(Status::connecting);
        spawn(raceNodes(), QStringLiteral("re-race after network return"));
    });
}

QCoro::Task<void> NodeService::userInitiatedReconnect() {
    const bool empty = session().wsUrl().isEmpty();
    consoleLog(QStringLiteral("[WS] userInitiatedReconnect | wsUrl.isEmpty=") +
               (empty ? QStringLiteral("true") : QStringLiteral("false")));
    if (empty) {
        const auto alive = guard_.token();
        co_await loadCdnConfig();
        if (!alive) co_return;
        if (session().wsUrl().isEmpty()) {
            applyBuiltinFallback(QStringLiteral("manual_reconnect_empty_ws"));
        }
    }
    session().forceReconnectNow();
}

}  // namespace qv
