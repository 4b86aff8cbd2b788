#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/server_node.h"

namespace qv {

// Bounds of the node-list downloads and speed tests: time to open the
// connection, and time to the answer head (then the silence between body
// bytes).
struct ProbeLimits {
    qint64 connectMs = 5000;
    qint64 headMs = 5000;
    qint64 maxBodyBytes = 2 * 1024 * 1024;
};

// One node-list download with a fresh client: the HTTP status, or an error
// when no answer came or its body is not a JSON object in UTF-8.
struct NodeListFetch {
    int status = 0;
    QString bodyText;
    QJsonObject document;
    std::optional<QString> error;
};
QCoro::Task<NodeListFetch> fetchNodeList(QString url, ProbeLimits limits);

// One speed test with a fresh client: a GET of the node's speed-test URL,
// whose body is read and dropped. Any HTTP status counts as reachable.
struct SpeedTestResult {
    bool reachable = false;
    qint64 elapsedMs = -1;
    QString error;
};
QCoro::Task<SpeedTestResult> speedTestNode(ServerNode node, ProbeLimits limits);

}  // namespace qv
