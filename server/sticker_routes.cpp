// The favourite-sticker endpoints: the signed-in user's library in pages,
// adding a picture by its URL, and removing one by id.

#include <QUrl>
#include <algorithm>

#include "account_store.h"
#include "local_server.h"
#include "request_body.h"
#include "routes.h"
#include "sticker_library.h"

namespace qv::server {
namespace {

// The DELETE handler also uses the length of this path to cut the id out of the request path, so
// route and cut stay in step.
const QString kStickersApi = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/v1/stickers");

// Same status, text and code as unauthorized() in server_values.h; a change to one is needed in
// the other as well.
ServerResponse stickersUnauthorized() {
    return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"), QStringLiteral("UNAUTHORIZED"));
}

// A missing, non-numeric or int-overflowing value gives the fallback. Negative numbers pass
// through, so callers set the range.
int stickerQueryNumber(const ServerRequest& request, const char* key, int fallback) {
    bool ok = false;
    const int value = request.query.queryItemValue(QLatin1String(key)).toInt(&ok);
    return ok ? value : fallback;
}

}  // namespace

void registerStickerRoutes(LocalServer& server) {
    // The handlers keep this pointer, so the server must outlive them.
    LocalServer* s = &server;
    server.addRoute("GET", kStickersApi, [s](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return stickersUnauthorized();
        const int page = std::max(0, stickerQueryNumber(r, "page", 0));
        // limit=500 becomes 100, limit=0 becomes 1, and an absent limit is 50, so a page has room
        // for at least one item.
        const int limit = std::clamp(stickerQueryNumber(r, "limit", 50), 1, 100);
        return ServerResponse::ok(s->stickers().page(user->id, page, limit));
    });
    server.addRoute("POST", kStickersApi, [s](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return stickersUnauthorized();
        BodyReader body(r);
        const QString url = body.requiredString("url");
        if (!body.ok()) return body.errorResponse();
        const QUrl parsed(url);
        if (!parsed.isValid() || (parsed.scheme() != u"http" && parsed.scheme() != u"https") ||
            parsed.host().isEmpty()) {
            return ServerResponse::error(400, QStringLiteral("图片地址无效"), QStringLiteral("INVALID_URL"));
        }
        return ServerResponse::ok(s->stickers().add(user->id, url), QStringLiteral("已收藏"));
    });
    server.addPrefixRoute("DELETE", kStickersApi + QLatin1Char('/'), [s](const ServerRequest& r) {
        const auto user = s->accounts().userForToken(r.bearerToken());
        if (!user) return stickersUnauthorized();
        // The extra 1 skips the slash, so a path ending in "/stickers/stk_7" leaves "stk_7".
        const QString id = r.path.mid(kStickersApi.size() + 1);
        // A malformed id, an unknown one and another user's sticker all get the same 404.
        if (!s->stickers().remove(user->id, id)) {
            return ServerResponse::error(404, QStringLiteral("表情不存在"), QStringLiteral("STICKER_NOT_FOUND"));
        }
        return ServerResponse::ok(QJsonValue(), QStringLiteral("已删除"));
    });
}

}  // namespace qv::server
