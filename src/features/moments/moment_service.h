#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/moments/moment_records.h"

namespace qv {

class ApiClient;

// The operations one moments call uses, built afresh for each call over a
// new REST client and the registered moments-cache hooks.
struct MomentOperations {
    std::function<QCoro::Task<MomentPage>(int page, int size)> getTimelinePage;
    std::function<QCoro::Task<QList<Moment>>(QString userId, int page, int size)> getUserMoments;
    std::function<QCoro::Task<qint64>()> getLatestTimestamp;
    std::function<QCoro::Task<qint64>()> getUnreadCount;
    std::function<QCoro::Task<void>()> clearUnreadCount;
    std::function<QCoro::Task<QList<Moment>>()> loadCachedMoments;
    std::function<QCoro::Task<void>(QList<Moment> moments, bool replaceAll)> saveCachedMoments;
    std::function<QCoro::Task<bool>(QString momentId)> like;
    std::function<QCoro::Task<bool>(QString momentId)> unlike;
    std::function<QCoro::Task<bool>(QString momentId)> deleteMoment;
    std::function<QCoro::Task<bool>(QString commentId)> deleteComment;
    std::function<QCoro::Task<std::optional<QString>>(QString momentId, QString content,
                                                      std::optional<QString> replyTo)>
        addComment;
    std::function<QCoro::Task<std::optional<QString>>(QString userId)> getCoverUrl;
    std::function<QCoro::Task<bool>(QString wire)> updateGlobalPrivacy;
    std::function<QCoro::Task<QVariantMap>(QString userId)> getRelationSetting;
    std::function<QCoro::Task<bool>(QString targetUserId, bool hideMine, bool hideHis)> updateRelationSetting;
};

// What the moments service needs of the layers around it that it may not
// include: the home shell's badge values and the account's profile update.
// The composition root binds them; unbound, they do nothing.
struct MomentServiceHooks {
    std::function<void()> resetBadge;              // hasNew false, unread 0
    std::function<qint64()> badgeLatestTimestamp;  // 0 when unknown
    std::function<void(qint64)> setBadgeLatestTimestamp;
    // The profile update with only momentsBgUrl: the answered result map.
    std::function<QCoro::Task<QVariantMap>(QString momentsBgUrl)> updateCover;
    // Uploads a local file under a category: {success, url, message}.
    std::function<QCoro::Task<QVariantMap>(QString category, QString path)> uploadFile;
    // The gallery picker: at most limit local pictures (1: a single pick),
    // empty when the user picked nothing.
    std::function<QCoro::Task<QStringList>(int limit, QString title)> pickImages;

    static MomentServiceHooks& instance();
};

// The facade the moments screens call. Every operation but the two page
// reads catches its failures, prints a "[MomentService]" line and answers a
// neutral value.
class MomentService {
public:
    explicit MomentService(ApiClient* api = nullptr) : api_(api) {}
    static MomentService& instance();

    MomentOperations create() const;

    QCoro::Task<MomentTimelinePage> getTimeline(int page) const;
    QCoro::Task<QList<Moment>> getUserMoments(QString userId, int page) const;
    QCoro::Task<QList<Moment>> readCachedMoments() const;
    QCoro::Task<std::optional<QString>> publishMoment(QString content, std::optional<QVariantMap> location,
                                                      QVariantList medias, QString visibilityType) const;
    QCoro::Task<bool> deleteMoment(QString momentId) const;
    QCoro::Task<bool> deleteComment(QString commentId) const;
    QCoro::Task<bool> likeMoment(QString momentId) const;
    QCoro::Task<bool> unlikeMoment(QString momentId) const;
    // The new comment's id ("" when the server names none); nothing when
    // it failed.
    QCoro::Task<std::optional<QString>> addComment(QString momentId, QString content,
                                                   std::optional<QString> replyToUserId) const;
    QCoro::Task<std::optional<QString>> getMyCoverUrl(QString userId) const;
    QCoro::Task<bool> updateMyCoverUrl(QString url) const;
    QCoro::Task<qint64> getUnreadCount() const;
    QCoro::Task<void> clearUnreadCount() const;
    QCoro::Task<qint64> getLatestTimestamp() const;
    QCoro::Task<QVariantMap> getRelationSetting(QString userId) const;
    QCoro::Task<bool> updateRelationSetting(QString targetUserId, bool hideMyMoments, bool hideHisMoments) const;
    QCoro::Task<bool> updateGlobalPrivacy(QString momentsVisibility) const;

    // The maps read strictly, then stored; a map the strict reader refuses
    // is left out, and a list of which none reads fails the call before
    // anything is written.
    QCoro::Task<void> saveMomentsToCache(QVariantList maps, bool replaceAll) const;
    // The uploaded file's URL; fails with the upload's message or "上传失败".
    QCoro::Task<QString> uploadMomentFile(QString category, QString localPath) const;
    // Clears the badge and the server's count and stores the newest post
    // time as seen.
    QCoro::Task<void> markMomentsViewed() const;

    // Lenient records of a list of maps; a malformed one is skipped with a
    // console line naming the source.
    // The picker hook's answer; empty when none is bound or nothing was
    // picked.
    static QCoro::Task<QStringList> pickImages(int limit, QString title = QStringLiteral("选择图片"));

    static QList<Moment> parseMomentMaps(const QVariant& value, const QString& source);

private:
    ApiClient* api_;
};

}  // namespace qv
