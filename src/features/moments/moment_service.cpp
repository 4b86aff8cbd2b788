/*
 * Passes the moments screens' requests to four replaceable collaborators (server, cache, badge,
 * pictures) and brings their answers into one form. Each request is a coroutine that holds the
 * collaborator it awaits, so a later attach affects only calls that start after it. Posts read
 * from the server or the cache go through toCacheRecord before a screen gets them. Failures take
 * two routes: many user actions log them and answer false or nothing, while page reads, counters,
 * cache access and uploads let an exception reach the caller.
 */
#include "features/moments/moment_service.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/sdk/preferences_store.h"
#include "features/moments/moments_api.h"
#include "media/upload_service.h"

namespace qv {
namespace {

const QString kServiceTag = QStringLiteral("[MomentService] ");

// Prints one line such as "[MomentService] getTimeline error: ..."; it neither rethrows nor picks
// the fallback value, which stays with the calling method.
void logFailure(const char* operation, const std::exception& e) {
    debugConsolePrint(kServiceTag + QLatin1String(operation) + QStringLiteral(" error: ") +
                      QString::fromUtf8(e.what()));
}

// An empty list gives an empty result, but a non-empty list of which no element reads throws
// MomentReadError, so callers must run this before any step they can't undo.
QList<Moment> strictList(const QVariantList& maps) { return Moment::listFromJson(maps); }

// Keeps order and length: one record out for each post in, with nothing filtered.
QList<Moment> cacheRecords(const QList<Moment>& moments) {
    QList<Moment> out;
    out.reserve(moments.size());
    for (const Moment& m : moments) out.append(toCacheRecord(m));
    return out;
}

// The cache's rows are read leniently: whatever a row holds reads as a post.
QCoro::Task<QList<Moment>> loadFromCache(std::shared_ptr<MomentCache> cache) {
    // The cache is taken as a shared_ptr by value, so the coroutine keeps it alive until the rows
    // arrive, even if attach swaps the service's cache meanwhile.
    auto job = cache->loadCachedMoments();
    const QVariantList maps = co_await std::move(job);
    QList<Moment> out;
    out.reserve(maps.size());
    // A row that isn't a map becomes an empty map here and so a blank post; it isn't skipped as
    // parseMomentMaps would do, and the result has as many posts as the cache returned rows.
    for (const QVariant& item : maps) out.append(Moment::fromCache(item.toMap()));
    co_return out;
}

// The posts are first brought to their lenient form and then written with toCacheJson, which drops
// the location. The maps are complete before the cache is called, so an error while building them
// leaves the stored rows as they were.
QCoro::Task<void> saveToCache(std::shared_ptr<MomentCache> cache, QList<Moment> moments, bool replaceAll) {
    QVariantList maps;
    maps.reserve(moments.size());
    for (const Moment& m : moments) maps.append(toCacheRecord(m).toCacheJson());
    auto job = cache->saveMoments(maps, replaceAll);
    co_await std::move(job);
}

// A free function holding its own server pointer, so that markMomentsViewed can spawn it and
// finish without waiting for it.
QCoro::Task<void> clearUnread(std::shared_ptr<MomentServer> server) {
    auto job = server->clearUnreadCount();
    co_await std::move(job);
}

}  // namespace

// Turns the typed upload result into the map that MomentPictures::uploadFile promises. "url" and
// "message" are inserted only when present, so readers must expect missing keys; uploadMomentFile
// reads those as empty strings. The UploadService is a local of the coroutine and lives until the
// upload has finished.
QCoro::Task<QVariantMap> uploadToObjectStorage(QString category, QString path) {
    UploadService service;
    auto job = service.upload(category, path);
    const MediaUploadResult r = co_await std::move(job);
    QVariantMap out{{QStringLiteral("success"), r.success}};
    if (r.url) out.insert(QStringLiteral("url"), *r.url);
    if (r.message) out.insert(QStringLiteral("message"), *r.message);
    co_return out;
}

// Not a coroutine: it throws at the call itself, before a task exists. updateMyCoverUrl makes the
// call inside its try block, so the user gets false and a console line.
QCoro::Task<QVariantMap> NoMomentPictures::updateCover(QString) {
    throw MomentsError(QStringLiteral("no profile update is bound"));
}

MomentService::MomentService(std::shared_ptr<MomentServer> server, std::shared_ptr<MomentCache> cache,
                             std::shared_ptr<MomentBadge> badge, std::shared_ptr<MomentPictures> pictures) {
    attach(std::move(server), std::move(cache), std::move(badge), std::move(pictures));
}

// Replaces all four collaborators at once. A null argument installs the default and doesn't keep
// the previous one: attaching a badge first and later calling attach with a null badge leaves
// NoMomentBadge in place.
void MomentService::attach(std::shared_ptr<MomentServer> server, std::shared_ptr<MomentCache> cache,
                           std::shared_ptr<MomentBadge> badge, std::shared_ptr<MomentPictures> pictures) {
    server_ = server ? std::move(server) : std::make_shared<MomentApiService>();
    cache_ = cache ? std::move(cache) : std::make_shared<NoMomentCache>();
    badge_ = badge ? std::move(badge) : std::make_shared<NoMomentBadge>();
    pictures_ = pictures ? std::move(pictures) : std::make_shared<NoMomentPictures>();
}

// Built on first use with the defaults and kept until the process ends; callers share this one
// object, so attach on it changes the service for all of them.
MomentService& MomentService::instance() {
    static MomentService service;
    return service;
}

QList<Moment> MomentService::parseMomentMaps(const QVariant& value, const QString& source) {
    QList<Moment> out;
    // The type must be exactly QVariantList; anything else, such as a null value or a QStringList,
    // gives an empty result without a console line.
    if (value.typeId() != QMetaType::QVariantList) return out;
    for (const QVariant& item : value.toList()) {
        // Checked before toMap, which would turn a wrong element into an empty map and so a blank
        // post. A list of map, number, map gives two posts and one console line.
        if (item.typeId() != QMetaType::QVariantMap) {
            debugConsolePrint(kServiceTag + QStringLiteral("skip non-map moment from ") + source);
            continue;
        }
        out.append(Moment::fromCache(item.toMap()));
    }
    return out;
}

QCoro::Task<MomentTimelinePage> MomentService::getTimeline(int page) const {
    // The local copy keeps this server alive across the co_await, since attach may replace server_
    // while the reply is pending. The other methods copy their collaborator for the same reason.
    const std::shared_ptr<MomentServer> server = server_;
    try {
        auto job = server->getTimeline(page, 10);
        const MomentPage p = co_await std::move(job);
        co_return MomentTimelinePage{cacheRecords(p.moments), p.hasMore};
    } catch (const std::exception& e) {
        logFailure("getTimeline", e);
        // Logged and then rethrown, so the screen can tell a failed page from an empty one. An
        // error "timeout" reaches the caller as "Error loading timeline: timeout".
        throw MomentsError(QStringLiteral("Error loading timeline: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<Moment>> MomentService::getUserMoments(QString userId, int page) const {
    const std::shared_ptr<MomentServer> server = server_;
    try {
        auto job = server->getUserMoments(userId, page, 10);
        const QList<Moment> list = co_await std::move(job);
        co_return cacheRecords(list);
    } catch (const std::exception& e) {
        logFailure("getUserMoments", e);
        throw MomentsError(QStringLiteral("Error loading user moments: ") + QString::fromUtf8(e.what()));
    }
}

// There is no catch here, so a cache failure reaches the caller.
QCoro::Task<QList<Moment>> MomentService::readCachedMoments() const {
    auto job = loadFromCache(cache_);
    const QList<Moment> cached = co_await std::move(job);
    co_return cacheRecords(cached);
}

QCoro::Task<std::optional<QString>> MomentService::publishMoment(QString content, std::optional<QVariantMap> location,
                                                                 QVariantList medias, QString visibilityType) const {
    try {
        const std::shared_ptr<MomentServer> server = server_;
        auto job = server->publishMoment(content, medias, visibilityType, location, std::nullopt);
        const std::optional<QString> id = co_await std::move(job);
        // Thrown only to reach the catch below, which logs it; the caller sees just nullopt. An
        // empty id counts as a failure here, whereas addComment accepts one.
        if (!id || id->isEmpty()) throw MomentsError(QStringLiteral("发表失败，请稍后重试"));
        co_return id;
    } catch (const std::exception& e) {
        logFailure("publishMoment", e);
    }
    co_return std::nullopt;
}

// Defines a method that forwards one id to the server. The first argument is the method's name and
// also the logged operation, the second the server method: likeMoment calls server->like and logs
// "likeMoment error: ...". A false from the server is returned without a console line; only an
// exception is logged.
#define QV_MOMENT_BOOL(name, slot, arg)                        \
    QCoro::Task<bool> MomentService::name(QString arg) const { \
        const std::shared_ptr<MomentServer> server = server_;  \
        try {                                                  \
            auto job = server->slot(arg);                      \
            const bool ok = co_await std::move(job);           \
            co_return ok;                                      \
        } catch (const std::exception& e) {                    \
            logFailure(#name, e);                              \
        }                                                      \
        co_return false;                                       \
    }

QV_MOMENT_BOOL(deleteMoment, deleteMoment, momentId)
QV_MOMENT_BOOL(deleteComment, deleteComment, commentId)
QV_MOMENT_BOOL(likeMoment, like, momentId)
QV_MOMENT_BOOL(unlikeMoment, unlike, momentId)
#undef QV_MOMENT_BOOL

QCoro::Task<std::optional<QString>> MomentService::addComment(QString momentId, QString content,
                                                              std::optional<QString> replyToUserId) const {
    const std::shared_ptr<MomentServer> server = server_;
    try {
        auto job = server->addComment(momentId, content, replyToUserId);
        const std::optional<QString> id = co_await std::move(job);
        // Only a missing id is a failure: an empty one means the comment was stored but the answer
        // named no id, and it is passed on as success.
        if (!id) throw MomentsError(QStringLiteral("评论发送失败"));
        co_return id;
    } catch (const std::exception& e) {
        logFailure("addComment", e);
    }
    co_return std::nullopt;
}

// Nothing is returned both when there is no cover and when the request failed; only the console
// line tells them apart.
QCoro::Task<std::optional<QString>> MomentService::getMyCoverUrl(QString userId) const {
    const std::shared_ptr<MomentServer> server = server_;
    try {
        auto job = server->getMyCoverUrl(userId);
        const std::optional<QString> url = co_await std::move(job);
        co_return url;
    } catch (const std::exception& e) {
        logFailure("getMyCoverUrl", e);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MomentService::updateMyCoverUrl(QString url) const {
    try {
        const std::shared_ptr<MomentPictures> pictures = pictures_;
        auto job = pictures->updateCover(url);
        const QVariantMap answer = co_await std::move(job);
        const QVariant success = answer.value(QStringLiteral("success"));
        // The type is tested first because toBool would also accept 1 or the text "true"; a
        // missing key, a number or a text counts as failure.
        co_return success.typeId() == QMetaType::Bool&& success.toBool();
    } catch (const std::exception& e) {
        logFailure("updateMyCoverUrl", e);
    }
    co_return false;
}

// Without a catch, an exception from the server goes to the caller and isn't turned into 0. The
// same holds for clearUnreadCount, getLatestTimestamp and getRelationSetting.
QCoro::Task<qint64> MomentService::getUnreadCount() const {
    const std::shared_ptr<MomentServer> server = server_;
    auto job = server->getUnreadCount();
    const qint64 n = co_await std::move(job);
    co_return n;
}

QCoro::Task<void> MomentService::clearUnreadCount() const {
    const std::shared_ptr<MomentServer> server = server_;
    auto job = server->clearUnreadCount();
    co_await std::move(job);
}

QCoro::Task<qint64> MomentService::getLatestTimestamp() const {
    const std::shared_ptr<MomentServer> server = server_;
    auto job = server->getLatestTimestamp();
    const qint64 t = co_await std::move(job);
    co_return t;
}

QCoro::Task<QVariantMap> MomentService::getRelationSetting(QString userId) const {
    const std::shared_ptr<MomentServer> server = server_;
    auto job = server->getRelationSetting(userId);
    const QVariantMap map = co_await std::move(job);
    co_return map;
}

QCoro::Task<bool> MomentService::updateRelationSetting(QString targetUserId, bool hideMyMoments,
                                                       bool hideHisMoments) const {
    const std::shared_ptr<MomentServer> server = server_;
    try {
        auto job = server->updateRelationSetting(targetUserId, hideMyMoments, hideHisMoments);
        const bool ok = co_await std::move(job);
        // A refusal is turned into an exception so that it leaves the same console line as a
        // failed request; the caller gets false either way. updateGlobalPrivacy does the same.
        if (!ok) throw MomentsError(QStringLiteral("设置更新失败"));
        co_return true;
    } catch (const std::exception& e) {
        logFailure("updateRelationSetting", e);
    }
    co_return false;
}

QCoro::Task<bool> MomentService::updateGlobalPrivacy(QString momentsVisibility) const {
    const std::shared_ptr<MomentServer> server = server_;
    try {
        auto job = server->updateGlobalPrivacy(momentsVisibility);
        const bool ok = co_await std::move(job);
        if (!ok) throw MomentsError(QStringLiteral("隐私设置更新失败"));
        co_return true;
    } catch (const std::exception& e) {
        logFailure("updateGlobalPrivacy", e);
    }
    co_return false;
}

// An empty list passes the strict read, so it still reaches the cache, together with replaceAll.
QCoro::Task<void> MomentService::saveMomentsToCache(QVariantList maps, bool replaceAll) const {
    const QList<Moment> moments = strictList(maps);
    auto job = saveToCache(cache_, moments, replaceAll);
    co_await std::move(job);
}

QCoro::Task<QString> MomentService::uploadMomentFile(QString category, QString localPath) const {
    const std::shared_ptr<MomentPictures> pictures = pictures_;
    auto job = pictures->uploadFile(category, localPath);
    const QVariantMap r = co_await std::move(job);
    const QString url = r.value(QStringLiteral("url")).toString();
    // Both conditions must hold: a success without a URL is still an error, since the caller would
    // have nothing to put in the post.
    if (r.value(QStringLiteral("success")).toBool() && !url.isEmpty()) co_return url;
    const QString message = r.value(QStringLiteral("message")).toString();
    throw MomentsError(message.isEmpty() ? QStringLiteral("上传失败") : message);
}

QCoro::Task<QStringList> MomentService::pickImages(int limit, QString title) const {
    const std::shared_ptr<MomentPictures> pictures = pictures_;
    // A limit of 0 or less answers an empty list without opening the picker.
    if (limit < 1) co_return QStringList();
    auto job = pictures->pickImages(limit, title);
    QStringList picked = co_await std::move(job);
    co_return picked;
}

// The badge is reset before the first wait, so it clears even if the later steps fail. A time the
// badge already knows saves the request to the server; otherwise an exception from that request
// leaves the stored time unchanged.
QCoro::Task<void> MomentService::markMomentsViewed() const {
    const std::shared_ptr<MomentBadge> badge = badge_;
    badge->reset();
    // Not awaited: the count may be cleared after the time is stored.
    spawn(clearUnread(server_), QStringLiteral("moments unread clear"));
    qint64 t = badge->latestTimestamp();
    if (t <= 0) {
        auto job = getLatestTimestamp();
        t = co_await std::move(job);
        // With no known post time nothing is written, so an earlier stored value isn't overwritten
        // with 0. With 0 in the badge and 1700 from the server, 1700 goes to both the badge and
        // the preference.
        if (t <= 0) co_return;
        badge->setLatestTimestamp(t);
    }
    auto write = prefsSetInt(QStringLiteral("lastViewedMomentTimestamp"), t);
    co_await std::move(write);
}

}  // namespace qv
