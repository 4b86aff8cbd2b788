/*
 * Ties the stores, the fault control and the HTTP front into one server on 127.0.0.1. The
 * constructor builds them around one database object and fills the route tables; start opens the
 * database, seeds it and listens, after which the URLs that hold the port can be made. A request
 * outside "/control/" comes from the front into handle, which records it, lets the control answer
 * in its place and otherwise calls route. There one handler is picked by method and path, and an
 * exception becomes a 500. Delay and hang travel back in the answer for the front to carry out.
 */
#include "local_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpServer>
#include <QUrl>

#include "account_store.h"
#include "bucket_put_server.h"
#include "maintenance_routes.h"
#include "friend_store.h"
#include "http_front.h"
#include "media_store.h"
#include "moment_store.h"
#include "routes.h"
#include "server_control.h"
#include "server_database.h"
#include "sticker_library.h"

namespace qv::server {
namespace {

// Both tables use this form, as in "GET /a/b". The method is part of the key, so a prefix does not
// match a request of another method.
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

}  // namespace

// The database object is made here but opened in start. Members are destroyed in reverse order of
// declaration: db_ stands before the stores that were given a reference to it and so outlives
// them, and media_ outlives bucketPuts_, whose callback writes into it.
LocalServer::LocalServer(ServerOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      db_(std::make_unique<ServerDatabase>()),
      control_(std::make_unique<ServerControl>()) {
    accounts_ = std::make_unique<AccountStore>(*db_, options_.passwordIterations);
    friends_ = std::make_unique<FriendStore>(*db_, *accounts_);
    media_ = std::make_unique<MediaStore>();
    moments_ = std::make_unique<MomentStore>(*db_, *friends_);
    stickers_ = std::make_unique<StickerLibrary>(*db_);
    bucketPuts_ = std::make_unique<BucketPutServer>(
        [this](const QString& bucket, const QString& key, const QByteArray& bytes, const QByteArray& type) {
            media_->putObject(bucket, key, bytes, type.isEmpty() ? QByteArray("application/octet-stream") : type);
        });
    front_ = std::make_unique<HttpFront>([this](const ServerRequest& request) { return handle(request); });
    registerRoutes();
}

// Defaulted here and not in the header, where the types behind the unique_ptrs are only declared
// and cannot be deleted.
LocalServer::~LocalServer() = default;

bool LocalServer::start(QString* error) {
    try {
        // A second start after a failed listen finds the database open and goes straight to the
        // port, without seeding again.
        if (!db_->isOpen()) {
            QString path = QStringLiteral(":memory:");
            if (!options_.stateDir.isEmpty()) {
                if (!QDir().mkpath(options_.stateDir)) {
                    throw DatabaseError("cannot create the state folder " + options_.stateDir.toStdString());
                }
                path = QDir(options_.stateDir).filePath(QStringLiteral("quorvane-server.db"));
            }
            db_->open(path);
            friends_->ensureSchema();
            stickers_->ensureSchema();
            moments_->ensureSchema();
            media_->keepIn(*db_);
            // Seeded into a new state only: on a kept one the demo accounts
            // are what their users made of them (a deleted one stays gone).
            if (options_.seedDemoAccounts && db_->firstTime("seeded_demo_accounts")) {
                accounts_->seedDemoAccounts();
                friends_->seedDemoFriends();
            }
        }
    } catch (const std::exception& e) {
        if (error) {
            *error = QString::fromUtf8(e.what());
        }
        return false;
    }
    if (options_.tls) {
        // Has to come before listen, which opens a plain or a TLS server by whether a certificate
        // was set up.
        front_->sslSetup(*options_.tls);
    }
    // listen gives the port really bound, or 0 on failure. With options_.port 0 the system picks
    // one, and origin() and the avatar URLs below need that number.
    port_ = front_->listen(QHostAddress::LocalHost, options_.port);
    if (port_ == 0) {
        if (error) {
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options_.port);
        }
        return false;
    }
    if (!bucketPuts_->isListening() && !bucketPuts_->listen()) {
        if (error) {
            *error = QStringLiteral("cannot listen for object-storage uploads");
        }
        return false;
    }
    if (options_.seedDemoAccounts) {
        serveDemoAvatars();
    }
    repointDrawnAvatars();
    return true;
}

void LocalServer::repointDrawnAvatars() {
    // The pictures drawn for new accounts are kept with the state, but the
    // port may differ from the last run's: their URLs follow this start.
    QList<QPair<qint64, QString>> drawn;
    // The LIKE pattern is only a coarse sieve; the loop keeps a row when host and path are exactly
    // those of its own id and the picture is in the bucket. For id 7 that is "avatars/u7.png"
    // below the bucket path; a row 7 that names u8.png is left alone.
    Statement rows = db_->prepare("SELECT id, avatar_url FROM users WHERE avatar_url LIKE '%/oss/avatars/u%.png'");
    while (rows.step()) {
        const qint64 id = rows.columnInt(0);
        const QUrl url(rows.columnText(1));
        const QString path = QLatin1String(MediaStore::kBucketPath) + QStringLiteral("avatars/u%1.png").arg(id);
        if (url.host() == QLatin1String("127.0.0.1") && url.path() == path &&
            media_->object("avatars", path.section('/', -1))) {
            drawn.append({id, origin() + path});
        }
    }
    // Written after the SELECT has run out: SQLite does not define whether a changed row turns up
    // again in a SELECT that is still stepping.
    for (const auto& [id, url] : drawn) {
        AccountStore::ProfileChange change;
        change.avatarUrl = url;
        accounts_->updateProfile(id, change);
    }
}

void LocalServer::serveDemoAvatars() {
    // The pictures come with the program, and the port may differ from the
    // last run's on a kept state: both are set again at every start. A
    // picture the user chose stays; a deleted demo account gets none.
    const QString bucket = QStringLiteral("avatars");
    for (const DemoAccount& account : AccountStore::demoAccounts()) {
        const QString key = account.username + QStringLiteral(".png");
        QFile file(QStringLiteral(":/demo-avatars/") + key);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        media_->putObject(bucket, key, file.readAll(), "image/png");
        const auto user = accounts_->findUser(account.username);
        const QString path = QLatin1String(MediaStore::kBucketPath) + bucket + QLatin1Char('/') + key;
        // Comparing the end alone lets a URL with an earlier port match: an address that ends in
        // the bucket path of demo1.png counts as the supplied picture.
        if (user && (user->avatarUrl.isEmpty() || user->avatarUrl.endsWith(path))) {
            AccountStore::ProfileChange change;
            change.avatarUrl = origin() + path;
            accounts_->updateProfile(user->id, change);
        }
    }
}

QString LocalServer::origin() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(options_.tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_);
}

QString LocalServer::apiBaseUrl() const { return origin() + QLatin1String(kApiBasePath); }

QJsonObject LocalServer::nodeListDocument() const {
    if (control_->nodeList()) {
        return *control_->nodeList();
    }
    const QString base = origin();
    const QJsonObject node{
        {QStringLiteral("id"), QStringLiteral("local-primary")},
        {QStringLiteral("name"), QStringLiteral("本地节点")},
        {QStringLiteral("appServerUrl"), apiBaseUrl()},
        {QStringLiteral("websocketUrl"),
         (realtimeOrigin_.isEmpty() ? base : realtimeOrigin_) + QStringLiteral("/websocket")},
        {QStringLiteral("baseUrl"), base},
        {QStringLiteral("speedTestUrl"), apiBaseUrl() + QStringLiteral("/ping")},
        {QStringLiteral("ossPublicEndpoint"), base + QStringLiteral("/oss")},
    };
    return QJsonObject{{QStringLiteral("nodes"), QJsonArray{node}},
                       {QStringLiteral("oss_url"), base + QStringLiteral("/oss")}};
}

ServerControl& LocalServer::control() { return *control_; }
AccountStore& LocalServer::accounts() { return *accounts_; }
ServerDatabase& LocalServer::database() { return *db_; }
StickerLibrary& LocalServer::stickers() { return *stickers_; }

MomentStore& LocalServer::moments() { return *moments_; }

FriendStore& LocalServer::friends() { return *friends_; }

MediaStore& LocalServer::media() { return *media_; }

BucketPutServer& LocalServer::bucketPuts() { return *bucketPuts_; }

void LocalServer::addRoute(const QByteArray& method, const QString& path, Handler handler) {
    routes_.insert(routeKey(method, path), std::move(handler));
}

// Appended without a check for duplicates: of two equal prefixes the first one added keeps winning
// in route, while addRoute lets the last one replace the earlier.
void LocalServer::addPrefixRoute(const QByteArray& method, const QString& prefix, Handler handler) {
    prefixRoutes_.append({routeKey(method, prefix), std::move(handler)});
}

void LocalServer::registerRoutes() {
    registerAuthRoutes(*this);
    registerConfigRoutes(*this);
    registerPushRoutes(*this);
    registerProfileRoutes(*this);
    registerUploadRoutes(*this);
    registerFriendRoutes(*this);
    registerMediaRoutes(*this);
    registerStickerRoutes(*this);
    registerFeedbackRoutes(*this);
    registerVersionRoutes(*this);
    registerMomentRoutes(*this);
    if (options_.enableControl) {
        registerControlRoutes(*this);
    }
}

// Tries the exact path, the longest prefix and the speed-test path, then tells 405 from 404.
// Handlers run out of the containers themselves, so they must not add routes while they run.
ServerResponse LocalServer::route(const ServerRequest& request) {
    try {
        auto it = routes_.constFind(routeKey(request.method, request.path));
        if (it != routes_.constEnd()) {
            return it.value()(request);
        }
        const QString key = routeKey(request.method, request.path);
        const Handler* below = nullptr;
        qsizetype longest = 0;
        for (const auto& [prefix, handler] : prefixRoutes_) {
            // Something has to follow the prefix: "GET /a/" alone does not match the prefix "/a/".
            // With "/a/" and "/a/b/" both registered, "GET /a/b/1" goes to the second.
            if (key.startsWith(prefix) && key.size() > prefix.size() && prefix.size() > longest) {
                below = &handler;
                longest = prefix.size();
            }
        }
        if (below) {
            return (*below)(request);
        }
        // Speed-test targets: any path below "/speedtest/".
        if (request.method == "GET" && request.path.startsWith(QStringLiteral("/speedtest/"))) {
            auto probe = routes_.constFind(routeKey("GET", QStringLiteral("/speedtest/")));
            if (probe != routes_.constEnd()) {
                return probe.value()(request);
            }
        }
        // The request's own method has already failed, so a hit means the path exists under
        // another one: HEAD on a path with only a GET route gives 405. Prefix routes are not
        // asked, so a wrong method below one ends as 404.
        for (const QByteArray method : {"GET", "POST", "PUT", "DELETE"}) {
            if (routes_.contains(routeKey(method, request.path))) {
                return ServerResponse::error(405, QStringLiteral("不支持的请求方法"),
                                             QStringLiteral("METHOD_NOT_ALLOWED"));
            }
        }
        return ServerResponse::error(404, QStringLiteral("接口不存在"), QStringLiteral("NOT_FOUND"));
    } catch (const std::exception& e) {
        qWarning("quorvane-server: %s %s failed: %s", request.method.constData(), qUtf8Printable(request.path),
                 e.what());
        return ServerResponse::error(500, QStringLiteral("服务器内部错误"), QStringLiteral("INTERNAL"));
    }
}

ServerResponse LocalServer::handle(const ServerRequest& request) {
    if (request.path.startsWith(QStringLiteral("/control/"))) {
        return route(request);  // the control API is never logged or faulted
    }
    // Recorded before the faults, so a request that is dropped or never answered is in the log as
    // well.
    control_->record(request);
    int delayMs = 0;
    bool hang = false;
    // The first to give an answer wins: fault, then script, then route. A fault may also just set
    // delayMs or hang and leave the answer to the others.
    std::optional<ServerResponse> answer = control_->applyFaults(request, &delayMs, &hang);
    if (!answer) {
        answer = control_->scripted(request);
    }
    if (!answer) {
        answer = route(request);
    }
    // Added, not replaced: a scripted 200 ms and a fault of 300 ms make 500 ms. Nothing waits
    // here.
    answer->delayMs += delayMs;
    answer->hang = answer->hang || hang;
    return *answer;
}

}  // namespace qv::server
