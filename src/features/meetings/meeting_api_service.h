#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/api_result_map.h"

namespace qv {
class ApiClient;
}

namespace qv::meetings {

// The server's meeting resource under /api/meeting/. Holds nothing but the
// shared REST client, so every user makes its own. Every answer is an
// ApiResultMap; nothing throws. Meeting ids come from cards other people
// sent and from answers, so an id goes into a path only as one segment of a
// safe character set: any other id is refused here and nothing is sent.
class MeetingApiService {
public:
    static constexpr const char* kPasswordNeeded = "32001";
    static constexpr const char* kPasswordWrong = "32002";

    explicit MeetingApiService(ApiClient* api = nullptr);

    QCoro::Task<ApiResultMap> create(QString title, int type, QString password = {}) const;
    QCoro::Task<ApiResultMap> join(QString meetingId, QString password = {}) const;
    QCoro::Task<ApiResultMap> joinByCode(QString code, QString password = {}) const;
    QCoro::Task<ApiResultMap> getHistory() const;
    QCoro::Task<ApiResultMap> getDetails(QString meetingId) const;
    QCoro::Task<ApiResultMap> getParticipants(QString meetingId) const;
    QCoro::Task<ApiResultMap> kick(QString meetingId, QString userId) const;
    QCoro::Task<ApiResultMap> lock(QString meetingId) const;
    QCoro::Task<ApiResultMap> unlock(QString meetingId) const;
    QCoro::Task<ApiResultMap> getChatHistory(QString meetingId) const;
    // Whether the server ended the meeting; any failure is false (the
    // caller decides what a failed end means, never the registry).
    QCoro::Task<bool> end(QString meetingId) const;
    // Completes whatever the server or the network answers.
    QCoro::Task<void> leave(QString meetingId) const;

    // Letters, digits, "-" and "_", 1 to 64 of them.
    static bool isSafeMeetingId(const QString& id);
    // The refusal code as text, whatever its JSON type ("" without one).
    static QString refusalCode(const ApiResultMap& answer);
    static bool succeeded(const ApiResultMap& answer);

private:
    enum class Method { Get, Post };
    QCoro::Task<ApiResultMap> call(Method method, QString path, std::optional<QVariantMap> body, QVariantMap query,
                                   QString prefix) const;
    // The checked path of an id-bearing operation, or the local refusal.
    static std::optional<ApiResultMap> refuseId(const QString& meetingId);

    ApiClient* api_;
};

}  // namespace qv::meetings
