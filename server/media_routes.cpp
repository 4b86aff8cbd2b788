// Media routes: the current media key set for signed-in clients, and the
// object-storage buckets (no authorization: objects are public by key,
// as on the real storage; what a client sends is in the request log).

#include <QJsonDocument>
#include <QJsonObject>

#include "account_store.h"
#include "local_server.h"
#include "media_store.h"
#include "routes.h"

namespace qv::server {

// The lambdas keep a pointer to the server and look up its accounts and media on each request, so
// a key set, transcript or bucket changed by a test shows in the next answer.
void registerMediaRoutes(LocalServer& server) {
    LocalServer* s = &server;
    const QString base = QString::fromLatin1(LocalServer::kApiBasePath);
    server.addRoute("GET", base + QStringLiteral("/api/media/keys/current"), [s](const ServerRequest& request) {
        if (!s->accounts().userForToken(request.bearerToken())) {
            return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"), QStringLiteral("UNAUTHORIZED"));
        }
        MediaStore& media = s->media();
        // A status other than 0 replaces the normal key set, but only after the token check, so a
        // 401 still comes first.
        if (media.keyAnswerStatus() != 0) {
            return ServerResponse::json(media.keyAnswerStatus(), media.keyAnswerBody());
        }
        return ServerResponse::ok(media.keySet());
    });
    server.addRoute("POST", base + QStringLiteral("/api/asr/transcribe"), [s](const ServerRequest& request) {
        if (!s->accounts().userForToken(request.bearerToken())) {
            return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"), QStringLiteral("UNAUTHORIZED"));
        }
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString url = body.value(QStringLiteral("url")).toString();
        // A body that is no JSON object yields an empty url as well and ends here. A url without a
        // transcript set is still answered 200, with empty text.
        if (url.isEmpty()) {
            return ServerResponse::error(400, QStringLiteral("url required"), QStringLiteral("BAD_REQUEST"));
        }
        return ServerResponse::ok(QJsonObject{{QStringLiteral("text"), s->media().transcript(url)}});
    });
    server.addPrefixRoute("GET", QString::fromLatin1(MediaStore::kBucketPath), [s](const ServerRequest& request) {
        const QString rest = request.path.mid(qsizetype(qstrlen(MediaStore::kBucketPath)));
        // Only the first slash divides: "/oss/primary/a/b.png" gives bucket "primary" and key
        // "a/b.png". Without a slash the key is empty.
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString bucket = slash < 0 ? rest : rest.left(slash);
        const QString key = slash < 0 ? QString() : rest.mid(slash + 1);
        const BucketBehaviour b = s->media().bucketBehaviour(bucket);
        ServerResponse response;
        const auto* object = s->media().object(bucket, key);
        // A refusal goes before the result of the lookup, so it also covers objects that exist.
        if (b.refuseStatus != 0) {
            response = ServerResponse::text(b.refuseStatus, "refused", "text/plain");
        } else if (!object) {
            response = ServerResponse::text(404, "NoSuchKey", "text/plain");
        } else {
            response = ServerResponse::text(200, object->first, object->second);
        }
        // Set after the choice, so that refusals and 404s are delayed and chunked too.
        response.delayMs = b.delayMs;
        response.chunked = b.unsized;
        return response;
    });
}

}  // namespace qv::server
