#include "core/net/network_monitor.h"

#include <QNetworkInformation>

namespace qv {
namespace {

QList<NetworkConnectivityType> kindsOf(QNetworkInformation* info) {
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        return {NetworkConnectivityType::none};
    }
    switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {NetworkConnectivityType::ethernet};
        case QNetworkInformation::TransportMedium::WiFi:
            return {NetworkConnectivityType::wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            return {NetworkConnectivityType::mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {NetworkConnectivityType::bluetooth};
        default:
            return {NetworkConnectivityType::other};
    }
}

}  // namespace

NetworkMonitor& NetworkMonitor::instance() {
    static NetworkMonitor* monitor = new NetworkMonitor();  // lives for the process
    return *monitor;
}

void NetworkMonitor::report(const QList<NetworkConnectivityType>& kinds) {
    last_ = kinds;
    Q_EMIT connectivityChanged(kinds);
}

QCoro::Task<QList<NetworkConnectivityType>> NetworkMonitor::checkNow() {
    co_return QList<NetworkConnectivityType>(last_);  // a copy: co_return would move from the member
}

void NetworkMonitor::startPlatformWatch() {
    if (watching_ || !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info) {
        return;
    }
    watching_ = true;
    last_ = kindsOf(info);
    auto changed = [this, info] { report(kindsOf(info)); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, changed);
}

}  // namespace qv
