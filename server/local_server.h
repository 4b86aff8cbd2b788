#pragma once

#include <tuple>

#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "server_http.h"
#include "upload_routes.h"

namespace qv::server {

class AccountStore;
class BucketPutServer;
class FriendStore;
class HttpFront;
class MediaStore;
class MomentStore;
class ServerControl;
class ServerDatabase;
class StickerLibrary;

struct ServerOptions {
    static constexpr quint16 kDefaultPort = QV_LOCAL_SERVER_PORT;

    quint16 port = kDefaultPort;  // 0: any free port
    // Folder of the server's SQLite file; empty keeps the state in memory.
    QString stateDir;
    // The test control API under "/control/" (fault switches, the log of
    // received requests, canned answers).
    bool enableControl = false;
    // Serve https with this certificate and key instead of http.
    std::optional<QSslConfiguration> tls;
    int passwordIterations = 60000;
    bool seedDemoAccounts = true;
};

// The local stand-in for the backend: REST under "/appserver", the node list,
// speed-test and ping endpoints, on 127.0.0.1 only. Tests start it in-process
// on port 0; the quorvane-server executable runs it on its default port.
class LocalServer : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kApiBasePath = "/appserver";

    explicit LocalServer(ServerOptions options, QObject* parent = nullptr);
    ~LocalServer() override;

    // Opens the state and starts listening. False, with the reason in
    // *error, when the file cannot be opened or the port is taken.
    bool start(QString* error = nullptr);
    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }

    // "http://127.0.0.1:<port>" (https with TLS).
    QString origin() const;
    // origin + "/appserver".
    QString apiBaseUrl() const;
    // The node list this server publishes (unless a test replaced it).
    QJsonObject nodeListDocument() const;
    // Where the real-time side listens (it has its own port); the node list
    // names it as the node's WebSocket address. Until set: this origin.
    void setRealtimeOrigin(const QString& origin) { realtimeOrigin_ = origin; }

    ServerControl& control();
    AccountStore& accounts();
    ServerDatabase& database();
    FriendStore& friends();
    MediaStore& media();
    MomentStore& moments();
    StickerLibrary& stickers();
    // The object-storage upload listener (its own port, see BucketPutServer).
    BucketPutServer& bucketPuts();
    const ServerOptions& options() const { return options_; }

    using Handler = std::function<ServerResponse(const ServerRequest&)>;
    // Adds a route for an exact path; later subsystems add theirs.
    void addRoute(const QByteArray& method, const QString& path, Handler handler);
    // Adds a route for every path below prefix (ids as path segments); an
    // exact route of the same path wins.
    void addPrefixRoute(const QByteArray& method, const QString& prefix, Handler handler);

    // The files received at "/api/upload", oldest first.
    const QList<StoredUpload>& uploads() const { return uploads_; }
    void storeUpload(StoredUpload upload) { uploads_.append(std::move(upload)); }

    // The whole answer to one request, faults and canned answers included.
    ServerResponse handle(const ServerRequest& request);

private:
    void registerRoutes();
    // Puts the demo accounts' pictures in the "avatars" bucket and points
    // their avatarUrl at this run's address.
    void serveDemoAvatars();
    void repointDrawnAvatars();
    ServerResponse route(const ServerRequest& request);

    ServerOptions options_;
    quint16 port_ = 0;
    std::unique_ptr<ServerDatabase> db_;
    std::unique_ptr<AccountStore> accounts_;
    std::unique_ptr<FriendStore> friends_;
    std::unique_ptr<MediaStore> media_;
    std::unique_ptr<MomentStore> moments_;
    std::unique_ptr<StickerLibrary> stickers_;
    std::unique_ptr<BucketPutServer> bucketPuts_;
    std::unique_ptr<ServerControl> control_;
    std::unique_ptr<HttpFront> front_;
    QHash<QString, Handler> routes_;               // "METHOD path"
    QList<QPair<QString, Handler>> prefixRoutes_;  // "METHOD prefix"
    QList<StoredUpload> uploads_;
    QString realtimeOrigin_;
};

}  // namespace qv::server
