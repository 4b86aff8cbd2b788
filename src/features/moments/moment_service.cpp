#include "features/moments/moment_service.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/sdk/preferences_store.h"
#include "features/moments/moments_api.h"
#include "media/upload_service.h"

namespace qv {
namespace {

const QString kServiceTag = QStringLiteral("[MomentService] ");

void logFailure(const char* operation, const std::exception& e) {
    debugConsolePrint(kServiceTag + QLatin1String(operation) + QStringLiteral(" error: ") +
                      QString::fromUtf8(e.what()));
}

QList<Moment> strictList(const QVariantList& maps) { return Moment::listFromJson(maps); }

QList<Moment> cacheRecords(const QList<Moment>& moments) {
    QList<Moment> out;
    out.reserve(moments.size());
    for (const Moment& m : moments) out.append(toCacheRecord(m));
    return out;
}

// The cache's rows are read leniently: whatever a row holds reads as a post.
QCoro::Task<QList<Moment>> loadFromCache(std::shared_ptr<MomentCache> cache) {
    auto job = cache->loadCachedMoments();
    const QVariantList maps = co_await std::move(job);
    QList<Moment> out;
    out.reserve(maps.size());
    for (const QVariant& item : maps) out.append(Moment::fromCache(item.toMap()));
    co_return out;
}

QCoro::Task<void> saveToCache(std::shared_ptr<MomentCache> cache, QList<Moment> moments, bool replaceAll) {
    QVariantList maps;
    maps.reserve(moments.size());
    for (const Moment& m : moments) maps.append(toCacheRecord(m).toCacheJson());
    auto job = cache->saveMoments(maps, replaceAll);
    co_await std::move(job);
}

QCoro::Task<void> clearUnread(ApiClient* api) {
    MomentApiService rest(api);
    auto job = rest.clearUnreadCount();
    co_await std::move(job);
}

}  // namespace

QCoro::Task<QVariantMap> uploadToObjectStorage(QString category, QString path) {
    UploadService service;
    auto job = service.upload(category, path);
    const MediaUploadResult r = co_await std::move(job);
    QVariantMap out{{QStringLiteral("success"), r.success}};
    if (r.url) out.insert(QStringLiteral("url"), *r.url);
    if (r.message) out.insert(QStringLiteral("message"), *r.message);
    co_return out;
}

QCoro::Task<QVariantMap> NoMomentPictures::updateCover(QString) {
    throw MomentsError(QStringLiteral("no profile update is bound"));
}

MomentService::MomentService(ApiClient* api, std::shared_ptr<MomentCache> cache, std::shared_ptr<MomentBadge> badge,
                             std::shared_ptr<MomentPictures> pictures)
    : api_(api) {
    attach(std::move(cache), std::move(badge), std::move(pictures));
}

void MomentService::attach(std::shared_ptr<MomentCache> cache, std::shared_ptr<MomentBadge> badge,
                           std::shared_ptr<MomentPictures> pictures) {
    cache_ = cache ? std::move(cache) : std::make_shared<NoMomentCache>();
    badge_ = badge ? std::move(badge) : std::make_shared<NoMomentBadge>();
    pictures_ = pictures ? std::move(pictures) : std::make_shared<NoMomentPictures>();
}

MomentService& MomentService::instance() {
    static MomentService service;
    return service;
}

MomentOperations MomentService::create() const {
    auto api = std::make_shared<MomentApiService>(api_);
    const std::shared_ptr<MomentCache> cache = cache_;
    MomentOperations ops;
    ops.getTimelinePage = [api](int page, int size) { return api->getTimeline(page, size); };
    ops.getUserMoments = [api](QString u, int page, int size) { return api->getUserMoments(u, page, size); };
    ops.getLatestTimestamp = [api] { return api->getLatestTimestamp(); };
    ops.getUnreadCount = [api] { return api->getUnreadCount(); };
    ops.clearUnreadCount = [api] { return api->clearUnreadCount(); };
    ops.loadCachedMoments = [cache] { return loadFromCache(cache); };
    ops.saveCachedMoments = [cache](QList<Moment> m, bool replaceAll) { return saveToCache(cache, m, replaceAll); };
    ops.like = [api](QString id) { return api->like(id); };
    ops.unlike = [api](QString id) { return api->unlike(id); };
    ops.deleteMoment = [api](QString id) { return api->deleteMoment(id); };
    ops.deleteComment = [api](QString id) { return api->deleteComment(id); };
    ops.addComment = [api](QString id, QString c, std::optional<QString> r) { return api->addComment(id, c, r); };
    ops.getCoverUrl = [api](QString u) { return api->getMyCoverUrl(u); };
    ops.updateGlobalPrivacy = [api](QString w) { return api->updateGlobalPrivacy(w); };
    ops.getRelationSetting = [api](QString u) { return api->getRelationSetting(u); };
    ops.updateRelationSetting = [api](QString u, bool a, bool b) { return api->updateRelationSetting(u, a, b); };
    return ops;
}

QList<Moment> MomentService::parseMomentMaps(const QVariant& value, const QString& source) {
    QList<Moment> out;
    if (value.typeId() != QMetaType::QVariantList) return out;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QVariantMap) {
            debugConsolePrint(kServiceTag + QStringLiteral("skip non-map moment from ") + source);
            continue;
        }
        out.append(Moment::fromCache(item.toMap()));
    }
    return out;
}

QCoro::Task<MomentTimelinePage> MomentService::getTimeline(int page) const {
    const MomentOperations ops = create();
    try {
        auto job = ops.getTimelinePage(page, 10);
        const MomentPage p = co_await std::move(job);
        co_return MomentTimelinePage{cacheRecords(p.moments), p.hasMore};
    } catch (const std::exception& e) {
        logFailure("getTimeline", e);
        throw MomentsError(QStringLiteral("Error loading timeline: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<Moment>> MomentService::getUserMoments(QString userId, int page) const {
    const MomentOperations ops = create();
    try {
        auto job = ops.getUserMoments(userId, page, 10);
        const QList<Moment> list = co_await std::move(job);
        co_return cacheRecords(list);
    } catch (const std::exception& e) {
        logFailure("getUserMoments", e);
        throw MomentsError(QStringLiteral("Error loading user moments: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<Moment>> MomentService::readCachedMoments() const {
    const MomentOperations ops = create();
    auto job = ops.loadCachedMoments();
    const QList<Moment> cached = co_await std::move(job);
    co_return cacheRecords(cached);
}

QCoro::Task<std::optional<QString>> MomentService::publishMoment(QString content, std::optional<QVariantMap> location,
                                                                 QVariantList medias, QString visibilityType) const {
    try {
        MomentApiService api(api_);
        auto job = api.publishMoment(content, medias, visibilityType, location, std::nullopt);
        const std::optional<QString> id = co_await std::move(job);
        if (!id || id->isEmpty()) throw MomentsError(QStringLiteral("发表失败，请稍后重试"));
        co_return id;
    } catch (const std::exception& e) {
        logFailure("publishMoment", e);
    }
    co_return std::nullopt;
}

#define QV_MOMENT_BOOL(name, slot, arg)                        \
    QCoro::Task<bool> MomentService::name(QString arg) const { \
        const MomentOperations ops = create();                 \
        try {                                                  \
            auto job = ops.slot(arg);                          \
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
    const MomentOperations ops = create();
    try {
        auto job = ops.addComment(momentId, content, replyToUserId);
        const std::optional<QString> id = co_await std::move(job);
        if (!id) throw MomentsError(QStringLiteral("评论发送失败"));
        co_return id;
    } catch (const std::exception& e) {
        logFailure("addComment", e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MomentService::getMyCoverUrl(QString userId) const {
    const MomentOperations ops = create();
    try {
        auto job = ops.getCoverUrl(userId);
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
        co_return success.typeId() == QMetaType::Bool&& success.toBool();
    } catch (const std::exception& e) {
        logFailure("updateMyCoverUrl", e);
    }
    co_return false;
}

QCoro::Task<qint64> MomentService::getUnreadCount() const {
    const MomentOperations ops = create();
    auto job = ops.getUnreadCount();
    const qint64 n = co_await std::move(job);
    co_return n;
}

QCoro::Task<void> MomentService::clearUnreadCount() const {
    const MomentOperations ops = create();
    auto job = ops.clearUnreadCount();
    co_await std::move(job);
}

QCoro::Task<qint64> MomentService::getLatestTimestamp() const {
    const MomentOperations ops = create();
    auto job = ops.getLatestTimestamp();
    const qint64 t = co_await std::move(job);
    co_return t;
}

QCoro::Task<QVariantMap> MomentService::getRelationSetting(QString userId) const {
    const MomentOperations ops = create();
    auto job = ops.getRelationSetting(userId);
    const QVariantMap map = co_await std::move(job);
    co_return map;
}

QCoro::Task<bool> MomentService::updateRelationSetting(QString targetUserId, bool hideMyMoments,
                                                       bool hideHisMoments) const {
    const MomentOperations ops = create();
    try {
        auto job = ops.updateRelationSetting(targetUserId, hideMyMoments, hideHisMoments);
        const bool ok = co_await std::move(job);
        if (!ok) throw MomentsError(QStringLiteral("设置更新失败"));
        co_return true;
    } catch (const std::exception& e) {
        logFailure("updateRelationSetting", e);
    }
    co_return false;
}

QCoro::Task<bool> MomentService::updateGlobalPrivacy(QString momentsVisibility) const {
    const MomentOperations ops = create();
    try {
        auto job = ops.updateGlobalPrivacy(momentsVisibility);
        const bool ok = co_await std::move(job);
        if (!ok) throw MomentsError(QStringLiteral("隐私设置更新失败"));
        co_return true;
    } catch (const std::exception& e) {
        logFailure("updateGlobalPrivacy", e);
    }
    co_return false;
}

QCoro::Task<void> MomentService::saveMomentsToCache(QVariantList maps, bool replaceAll) const {
    const QList<Moment> moments = strictList(maps);
    const MomentOperations ops = create();
    auto job = ops.saveCachedMoments(moments, replaceAll);
    co_await std::move(job);
}

QCoro::Task<QString> MomentService::uploadMomentFile(QString category, QString localPath) const {
    const std::shared_ptr<MomentPictures> pictures = pictures_;
    auto job = pictures->uploadFile(category, localPath);
    const QVariantMap r = co_await std::move(job);
    const QString url = r.value(QStringLiteral("url")).toString();
    if (r.value(QStringLiteral("success")).toBool() && !url.isEmpty()) co_return url;
    const QString message = r.value(QStringLiteral("message")).toString();
    throw MomentsError(message.isEmpty() ? QStringLiteral("上传失败") : message);
}

QCoro::Task<QStringList> MomentService::pickImages(int limit, QString title) const {
    const std::shared_ptr<MomentPictures> pictures = pictures_;
    if (limit < 1) co_return QStringList();
    auto job = pictures->pickImages(limit, title);
    QStringList picked = co_await std::move(job);
    co_return picked;
}

QCoro::Task<void> MomentService::markMomentsViewed() const {
    const std::shared_ptr<MomentBadge> badge = badge_;
    badge->reset();
    // Not awaited: the count may be cleared after the time is stored.
    spawn(clearUnread(api_), QStringLiteral("moments unread clear"));
    qint64 t = badge->latestTimestamp();
    if (t <= 0) {
        auto job = getLatestTimestamp();
        t = co_await std::move(job);
        if (t <= 0) co_return;
        badge->setLatestTimestamp(t);
    }
    auto write = prefsSetInt(QStringLiteral("lastViewedMomentTimestamp"), t);
    co_await std::move(write);
}

}  // namespace qv
