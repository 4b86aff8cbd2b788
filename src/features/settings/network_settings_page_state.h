#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "core/net/server_node.h"

namespace qv {
class NodeService;
}

namespace qv::settings {

// "85ms", "超时" for a failed test (negative), "测速中..." while measuring
// without a result, else empty.
QString latencyText(std::optional<qint64> latency, bool measuring);
// Green below 200 ms, orange to 499, red from 500; grey without a result.
QString latencyColour(std::optional<qint64> latency);

// "节点选择": the current node, the automatic choice, and the production
// nodes with their latencies; a node picked by hand lasts for this run.
class NetworkSettingsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool measuring READ measuring NOTIFY changed)
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(bool manual READ manual NOTIFY changed)
    // [{id, name, latencyText, latencyColour, current}] in pool order.
    Q_PROPERTY(QVariantList nodes READ nodes NOTIFY changed)

public:
    explicit NetworkSettingsPageState(QObject* parent = nullptr);
    // Tests: another node service than the process's.
    NetworkSettingsPageState(NodeService* service, QObject* parent = nullptr);

    bool loading() const { return loading_; }
    bool measuring() const { return measuring_; }
    QString currentName() const;
    bool manual() const;
    QVariantList nodes() const;

    Q_INVOKABLE void start() { spawnReload(); }
    Q_INVOKABLE void rerace();
    // The automatic choice's row: a new race only while the choice is manual.
    Q_INVOKABLE void chooseAutomatic();
    // "确认切换" on the node at that position of the list.
    Q_INVOKABLE void selectNode(int index);
    Q_INVOKABLE QString switchTitle(int index) const;

    QCoro::Task<void> reloadNodes();
    QCoro::Task<void> reraceNodes();
    QCoro::Task<void> runSpeedTest();

Q_SIGNALS:
    void changed();

private:
    void spawnReload();
    NodeService& service() const;

    NodeService* service_;
    bool loading_ = true;
    bool measuring_ = false;
    QMap<QString, qint64> latencies_;
    LifeGuard guard_;
};

}  // namespace qv::settings
