/*
 * Presents the node pool of NodeService to a node selection page. The current node, the pool and
 * the manual flag are read from the service at each call; this object itself keeps just the
 * latencies and two progress flags, so one changed signal can refresh every property. start() runs
 * reloadNodes(), which loads the node config and then goes on into runSpeedTest(), while rerace()
 * resets the choice before measuring. Each coroutine takes its life token before its first
 * co_await and leaves without touching the members once the page has gone.
 */
#include "features/settings/network_settings_page_state.h"

#include "core/base/spawn.h"
#include "core/net/node_service.h"

namespace qv::settings {

QString latencyText(std::optional<qint64> latency, bool measuring) {
    if (!latency) return measuring ? QStringLiteral("测速中...") : QString();
    if (*latency < 0) return QStringLiteral("超时");
    return QString::number(*latency) + QStringLiteral("ms");
}

QString latencyColour(std::optional<qint64> latency) {
    // The negative case has to come before the thresholds: a failed test of -1 would otherwise
    // count as below 200 and turn green.
    if (!latency || *latency < 0) return QStringLiteral("#999999");
    if (*latency < 200) return QStringLiteral("#22C55E");
    if (*latency < 500) return QStringLiteral("#F59E0B");
    return QStringLiteral("#EF4444");
}

NetworkSettingsPageState::NetworkSettingsPageState(QObject* parent) : NetworkSettingsPageState(nullptr, parent) {}

NetworkSettingsPageState::NetworkSettingsPageState(NodeService* service, QObject* parent)
    : QObject(parent), service_(service) {
    // The parameter hides the member function of the same name, hence this->; the function also
    // turns a null pointer into the process's service.
    connect(&this->service(), &NodeService::statusChanged, this, &NetworkSettingsPageState::changed);
}

NodeService& NetworkSettingsPageState::service() const { return service_ ? *service_ : NodeService::instance(); }

QString NetworkSettingsPageState::currentName() const {
    const auto& current = service().currentNode();
    return current ? current->name : QStringLiteral("未选择");
}

bool NetworkSettingsPageState::manual() const { return service().manualSelection(); }

QVariantList NetworkSettingsPageState::nodes() const {
    const auto& current = service().currentNode();
    QVariantList list;
    for (const ServerNode& node : service().productionNodes()) {
        // value() gives 0 for a missing key, so without the contains() check an unmeasured node
        // would read "0ms" in green.
        const std::optional<qint64> latency =
            latencies_.contains(node.id) ? std::optional<qint64>(latencies_.value(node.id)) : std::nullopt;
        list << QVariantMap{{QStringLiteral("id"), node.id},
                            {QStringLiteral("name"), node.name},
                            {QStringLiteral("latencyText"), latencyText(latency, measuring_)},
                            {QStringLiteral("latencyColour"), latencyColour(latency)},
                            {QStringLiteral("current"), current && current->id == node.id}};
    }
    return list;
}

void NetworkSettingsPageState::spawnReload() { spawn(reloadNodes(), QStringLiteral("network settings load")); }

void NetworkSettingsPageState::rerace() {
    // A QCoro task runs up to its first suspension when called, so measuring_ is already set when
    // a second click gets here.
    if (measuring_) return;
    spawn(reraceNodes(), QStringLiteral("network settings rerace"));
}

void NetworkSettingsPageState::chooseAutomatic() {
    if (manual()) rerace();
}

QString NetworkSettingsPageState::switchTitle(int index) const {
    const QList<ServerNode> production = service().productionNodes();
    return index >= 0 && index < production.size() ? QStringLiteral("切换到 ") + production[index].name : QString();
}

void NetworkSettingsPageState::selectNode(int index) {
    const QList<ServerNode> production = service().productionNodes();
    if (index < 0 || index >= production.size()) return;
    // The node's check runs in the background; the page shows the choice
    // at once.
    service().selectNodeManually(production[index]);
    Q_EMIT changed();
}

QCoro::Task<void> NetworkSettingsPageState::reloadNodes() {
    const auto alive = guard_.token();
    loading_ = true;
    // Rows without a result stay blank while the config loads, and read "测速中..." once
    // runSpeedTest() sets measuring_.
    latencies_.clear();
    Q_EMIT changed();
    co_await service().loadCdnConfig();
    if (!alive) co_return;
    service().autoSelectSingleProductionNode();
    loading_ = false;
    Q_EMIT changed();
    co_await runSpeedTest();
}

QCoro::Task<void> NetworkSettingsPageState::runSpeedTest() {
    const auto alive = guard_.token();
    measuring_ = true;
    Q_EMIT changed();
    const QMap<QString, qint64> measured = co_await service().speedTestAll();
    if (!alive) co_return;
    // The whole map is replaced, so a node missing from the new results loses its old latency.
    latencies_ = measured;
    measuring_ = false;
    Q_EMIT changed();
}

QCoro::Task<void> NetworkSettingsPageState::reraceNodes() {
    const auto alive = guard_.token();
    // Unlike reloadNodes(), this keeps the old latencies, which stay on show until the new results
    // replace them.
    measuring_ = true;
    Q_EMIT changed();
    co_await service().resetToProduction();
    if (!alive) co_return;
    Q_EMIT changed();
    const QMap<QString, qint64> measured = co_await service().speedTestAll();
    if (!alive) co_return;
    latencies_ = measured;
    measuring_ = false;
    Q_EMIT changed();
}

}  // namespace qv::settings
