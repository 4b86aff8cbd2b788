#pragma once

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace qv {

enum class NetworkConnectivityType { bluetooth, wifi, ethernet, mobile, none, vpn, other };

// The connectivity changes the platform reports, as lists of connection
// kinds. Any number of listeners; an event nobody listens to is lost.
class NetworkMonitor : public QObject {
    Q_OBJECT
public:
    static NetworkMonitor& instance();

    // Feeds one change (the platform watch, or a test).
    void report(const QList<NetworkConnectivityType>& kinds);
    // The kinds of the last change (empty before any).
    QCoro::Task<QList<NetworkConnectivityType>> checkNow();

    // Follows the platform's network information, when it offers any.
    void startPlatformWatch();

Q_SIGNALS:
    void connectivityChanged(const QList<qv::NetworkConnectivityType>& kinds);

private:
    QList<NetworkConnectivityType> last_;
    bool watching_ = false;
};

}  // namespace qv
