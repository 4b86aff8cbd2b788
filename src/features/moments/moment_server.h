#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/moments/moment_records.h"

namespace qv {

// The server's side of moments: the feed's pages, the posts and their
// likes and comments, the counters of the badge, and the privacy settings.
// The two page reads fail with an error; every other call answers a
// neutral value when it did not go through.
class MomentServer {
public:
    virtual ~MomentServer() = default;
    virtual QCoro::Task<MomentPage> getTimeline(int page, int size) = 0;
    virtual QCoro::Task<QList<Moment>> getUserMoments(QString userId, int page, int size) = 0;
    // The new post's id; nothing (or "") when it was not published.
    virtual QCoro::Task<std::optional<QString>> publishMoment(QString content, QVariantList medias,
                                                              QString visibilityType,
                                                              std::optional<QVariantMap> location,
                                                              std::optional<QVariantList> visibilityList) = 0;
    virtual QCoro::Task<bool> deleteMoment(QString momentId) = 0;
    virtual QCoro::Task<bool> like(QString momentId) = 0;
    virtual QCoro::Task<bool> unlike(QString momentId) = 0;
    // The new comment's id ("" when the answer names none); nothing when
    // it was refused or did not arrive.
    virtual QCoro::Task<std::optional<QString>> addComment(QString momentId, QString content,
                                                           std::optional<QString> replyToUserId) = 0;
    virtual QCoro::Task<bool> deleteComment(QString commentId) = 0;
    virtual QCoro::Task<qint64> getUnreadCount() = 0;
    virtual QCoro::Task<void> clearUnreadCount() = 0;
    // The newest post's time, 0 when the server names none.
    virtual QCoro::Task<qint64> getLatestTimestamp() = 0;
    virtual QCoro::Task<std::optional<QString>> getMyCoverUrl(QString userId) = 0;
    virtual QCoro::Task<QVariantMap> getRelationSetting(QString userId) = 0;
    virtual QCoro::Task<bool> updateRelationSetting(QString targetUserId, bool hideMyMoments, bool hideHisMoments) = 0;
    virtual QCoro::Task<bool> updateGlobalPrivacy(QString momentsVisibility) = 0;
};

}  // namespace qv
