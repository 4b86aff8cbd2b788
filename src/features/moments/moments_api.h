#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "features/moments/moment_records.h"
#include "features/moments/moment_server.h"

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
class MomentApiService final : public MomentServer {
public:
    explicit MomentApiService(ApiClient* api = nullptr);

    QCoro::Task<MomentPage> getTimeline(int page, int size) override;
    QCoro::Task<QList<Moment>> getUserMoments(QString userId, int page, int size) override;
    QCoro::Task<std::optional<QString>> publishMoment(QString content, QVariantList medias, QString visibilityType,
                                                      std::optional<QVariantMap> location,
                                                      std::optional<QVariantList> visibilityList) override;
    QCoro::Task<bool> deleteMoment(QString momentId) override;
    QCoro::Task<bool> like(QString momentId) override;
    QCoro::Task<bool> unlike(QString momentId) override;
    QCoro::Task<std::optional<QString>> addComment(QString momentId, QString content,
                                                   std::optional<QString> replyToUserId) override;
    QCoro::Task<bool> deleteComment(QString commentId) override;
    QCoro::Task<qint64> getUnreadCount() override;
    QCoro::Task<void> clearUnreadCount() override;
    QCoro::Task<qint64> getLatestTimestamp() override;
    QCoro::Task<std::optional<QString>> getMyCoverUrl(QString userId) override;
    QCoro::Task<QVariantMap> getRelationSetting(QString userId) override;
    QCoro::Task<bool> updateRelationSetting(QString targetUserId, bool hideMyMoments, bool hideHisMoments) override;
    QCoro::Task<bool> updateGlobalPrivacy(QString momentsVisibility) override;

    // True exactly for a status-200 reply whose body's "success" is the
    // boolean true.
    QCoro::Task<bool> postForResult(QString path, std::optional<QVariantMap> body) const;
    QCoro::Task<bool> deleteAt(QString prefix, QString id, QString operation) const;

private:
    HttpClient& http() const;
    ApiClient* api_;
};

}  // namespace qv
