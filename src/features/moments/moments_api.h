#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "features/moments/moment_records.h"

namespace qv {

class ApiClient;
class HttpClient;

// A failure that this subsystem raises itself; what() is its text form,
// "Exception: " followed by the message.
struct MomentsError : std::runtime_error {
    explicit MomentsError(const QString& message);
    QString message() const;
};

// The moments REST endpoints over the shared HTTP client. The two page reads
// fail with an error; every other call catches its failures, prints one
// "[MomentApiService]" console line and answers a neutral value.
class MomentApiService {
public:
    explicit MomentApiService(ApiClient* api = nullptr);

    QCoro::Task<MomentPage> getTimeline(int page = 0, int size = 10) const;
    QCoro::Task<QList<Moment>> getUserMoments(QString userId, int page = 0, int size = 10) const;
    QCoro::Task<std::optional<QString>> publishMoment(QString content, QVariantList medias,
                                                      QString visibilityType = QStringLiteral("PUBLIC"),
                                                      std::optional<QVariantMap> location = std::nullopt,
                                                      std::optional<QVariantList> visibilityList = std::nullopt) const;
    QCoro::Task<bool> deleteMoment(QString momentId) const;
    QCoro::Task<bool> like(QString momentId) const;
    QCoro::Task<bool> unlike(QString momentId) const;
    // The new comment's id ("" when the answer names none); nothing when
    // it was refused or did not arrive.
    QCoro::Task<std::optional<QString>> addComment(QString momentId, QString content,
                                                   std::optional<QString> replyToUserId = std::nullopt) const;
    QCoro::Task<bool> deleteComment(QString commentId) const;
    QCoro::Task<qint64> getUnreadCount() const;
    QCoro::Task<void> clearUnreadCount() const;
    QCoro::Task<qint64> getLatestTimestamp() const;
    QCoro::Task<std::optional<QString>> getMyCoverUrl(QString userId) const;
    QCoro::Task<QVariantMap> getRelationSetting(QString userId) const;
    QCoro::Task<bool> updateRelationSetting(QString targetUserId, bool hideMyMoments, bool hideHisMoments) const;
    QCoro::Task<bool> updateGlobalPrivacy(QString momentsVisibility) const;

    // True exactly for a status-200 reply whose body's "success" is the
    // boolean true.
    QCoro::Task<bool> postForResult(QString path, std::optional<QVariantMap> body) const;
    QCoro::Task<bool> deleteAt(QString prefix, QString id, QString operation) const;

private:
    HttpClient& http() const;
    ApiClient* api_;
};

}  // namespace qv
