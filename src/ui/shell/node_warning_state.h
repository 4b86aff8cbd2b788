#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include "core/net/node_service.h"

namespace qv::ui {

// Whether the node warning strip shows: exactly while no server node is
// reachable.
class NodeWarningState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit NodeWarningState(QObject* parent = nullptr);
    // Tests: another service than the process's.
    void setService(NodeService* service);

    bool shown() const { return shown_; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void shownChanged();

private:
    void show(bool shown);

    QPointer<NodeService> service_;
    bool shown_ = false;
};

}  // namespace qv::ui
