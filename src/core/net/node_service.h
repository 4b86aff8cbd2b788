#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/life_guard.h"
#include "core/net/node_probe.h"
#include "core/net/server_node.h"

namespace qv {

class ApiClient;
class NetworkMonitor;
class OssUrlHelper;
class RealtimeSession;
enum class NetworkConnectivityType;

struct NodeServiceOptions {
    // Empty: the build's built-in addresses.
    QString builtinOssNodeListUrl;
    QString builtinCdnNodeListUrl;
    std::optional<ServerNode> builtinNode;
    ProbeLimits probe;
    qint64 raceBoundMs = 5000;
    qint64 verifyBoundMs = 5000;
    qint64 initBoundMs = 8000;
    qint64 reraceDelayMs = 2000;
    // Null: the process-wide instances.
    ApiClient* api = nullptr;
    OssUrlHelper* oss = nullptr;
    NetworkMonitor* monitor = nullptr;
    // The connection an applied node's WebSocket address goes to. Null: an
    // unconnected session, until attach hands the client over.
    std::shared_ptr<RealtimeSession> session;
};

// Chooses the server node the client talks to and makes it current: its
// app-server URL becomes the REST base, its WebSocket URL the WebSocket
// client's address. It loads the node pool from the node list, verifies the
// first production node and races the nodes only when that fails, falls
// back to the built-in node, keeps a pinned staging node, lets the user
// pick a node, and races again when the network returns after a failure.
// UI thread only; overlapping operations are allowed, and the last node
// applied wins.
class NodeService : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum class Status { unknown, unavailable, connecting, connected };
    Q_ENUM(Status)

    static NodeService& instance();

    explicit NodeService(NodeServiceOptions options = {}, QObject* parent = nullptr);
    ~NodeService() override;

    // The real-time client, handed once by the application's wiring of the
    // process-wide service, which it cannot construct itself.
    void attach(std::shared_ptr<RealtimeSession> session);

    Status status() const { return status_; }
    const QList<ServerNode>& nodes() const { return nodes_; }
    QList<ServerNode> productionNodes() const;
    const std::optional<ServerNode>& currentNode() const { return currentNode_; }
    bool manualSelection() const { return manualSelection_; }
    const ServerNode& builtinNode() const { return builtinNode_; }

    // Start-up: the cached base and node at once, the node list, then the
    // staging override, the verified first node, or the race; bounded.
    QCoro::Task<void> init();

    // The node list: cache first, then the candidates in order (node_service_cdn.cpp).
    QCoro::Task<void> loadCdnConfig();
    QCoro::Task<QStringList> cdnConfigCandidateUrls();
    QCoro::Task<void> saveCdnConfig(QString body, QJsonObject config, QString candidateUrl);
    // Replaces the pool; nodes naming an insecure URL are left out. Throws
    // NodeListFormatError and leaves the pool as it was.
    void parseCdnConfig(const QJsonObject& config);

    void applyNode(const ServerNode& node);
    QCoro::Task<void> raceNodes();
    QCoro::Task<std::optional<ServerNode>> raceFirstReachable(QList<ServerNode> candidates);
    QCoro::Task<bool> verifyCurrentNode();
    void applyBuiltinFallback(const QString& reason);
    bool autoSelectSingleProductionNode();
    void applyFirstCachedNode();
    QCoro::Task<void> applyCachedFallbackBase();
    QCoro::Task<bool> applyPendingStagingOverride();
    QCoro::Task<void> applyStagingOverride(ServerNode node);
    QCoro::Task<void> resetToProduction();
    void selectNodeManually(const ServerNode& node);
    // Latency per production node id; -1 for a node whose test failed.
    QCoro::Task<QMap<QString, qint64>> speedTestAll();
    void watchConnectivity();
    // The reconnect a user asks for (WsClient.userInitiatedReconnect).
    QCoro::Task<void> userInitiatedReconnect();

    static QString statusText(Status status);

Q_SIGNALS:
    void statusChanged(qv::NodeService::Status status);

private:
    // The steps of loadCdnConfig: the cached list applied, then a fresh download.
    QCoro::Task<std::optional<QJsonObject>> loadCachedCdnConfig();
    QCoro::Task<std::optional<QJsonObject>> downloadCdnConfig();
    QCoro::Task<void> initSteps();
    QCoro::Task<void> finishManualSelection(ServerNode node);
    void setStatus(Status status);
    void onConnectivityChanged(const QList<NetworkConnectivityType>& kinds);
    std::optional<ServerNode> firstProductionOrAny() const;
    ApiClient& api() const;
    OssUrlHelper& oss() const;
    RealtimeSession& session() const { return *options_.session; }

    NodeServiceOptions options_;
    ServerNode builtinNode_;
    Status status_ = Status::unknown;
    QList<ServerNode> nodes_;
    std::optional<ServerNode> currentNode_;
    bool manualSelection_ = false;
    std::optional<QString> pendingStagingOverrideId_;
    bool initialised_ = false;
    bool connectivityWatchStarted_ = false;
    Timer reraceTimer_;
    LifeGuard guard_;
};

}  // namespace qv
