/*
 * Turns each meeting operation into one REST request and its outcome into a result map. The
 * id-bearing operations run refuseId first, build their path with meetingPath and then go through
 * call, which alone talks to the client. Local refusals and caught exceptions take the same shape,
 * success false with a message, so callers handle them like a refusal by the server. The service
 * keeps no state between calls.
 */
#include "features/meetings/meeting_api_service.h"

#include <exception>

#include "core/net/api_client.h"
#include "core/net/path_segment.h"
#include "core/sdk/payload_readers.h"

namespace qv::meetings {
namespace {

// Carries no "code" entry, which sets a refusal made here apart from one where the server gave a
// code.
ApiResultMap meetingRefusal(const QString& message) {
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

// Only for ids that passed refuseId. Id "abc-1" with tail "/join" gives /api/meeting/abc-1/join;
// an empty tail addresses the meeting itself.
QString meetingPath(const QString& id, const char* tail) {
    // The id was checked: encodePathSegment cannot refuse it.
    return QStringLiteral("/api/meeting/") + encodePathSegment(id).value_or(QString()) + QLatin1String(tail);
}

}  // namespace

MeetingApiService::MeetingApiService(ApiClient* api) : api_(api ? api : &ApiClient::instance()) {}

bool MeetingApiService::isSafeMeetingId(const QString& id) {
    // The size counts UTF-16 units, which equals characters for all ids that also pass the loop
    // below.
    if (id.isEmpty() || id.size() > 64) return false;
    for (const QChar c : id) {
        const bool ok =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        // One foreign character refuses the whole id. "a/b" fails at the slash and ".." at its
        // first dot, so an id cannot add or climb a path level.
        if (!ok) return false;
    }
    return true;
}

QString MeetingApiService::refusalCode(const ApiResultMap& answer) {
    return toStringOrEmpty(answer.value(QStringLiteral("code")));
}

bool MeetingApiService::succeeded(const ApiResultMap& answer) {
    const QVariant v = answer.value(QStringLiteral("success"));
    // Only a real JSON true counts. toBool alone would also accept the number 1 or the text
    // "true", and a missing entry is simply not a success.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// Returns nothing when the id may be used; otherwise the answer that the caller returns at once,
// before any request is made.
std::optional<ApiResultMap> MeetingApiService::refuseId(const QString& meetingId) {
    if (meetingId.isEmpty()) return meetingRefusal(QStringLiteral("会议ID不能为空"));
    if (!isSafeMeetingId(meetingId)) return meetingRefusal(QStringLiteral("会议ID无效"));
    return std::nullopt;
}

// The parameters are taken by value because the coroutine can outlive the caller's arguments. A
// Get uses the query and ignores the body; a Post does the reverse, and without a body it sends an
// empty HttpBody rather than an empty JSON object.
QCoro::Task<ApiResultMap> MeetingApiService::call(Method method, QString path, std::optional<QVariantMap> body,
                                                  QVariantMap query, QString prefix) const {
    // Copied so that the lambda captures the client and not this object; the client itself must
    // last until the request is done.
    ApiClient* api = api_;
    try {
        auto reply = api->requestAsResultMap([api, method, path, body, query]() -> QCoro::Task<HttpOutcome> {
            if (method == Method::Get) return api->httpClient().get(path, query);
            return api->httpClient().post(path, body ? HttpBody::json(*body) : HttpBody{});
        });
        ApiResultMap answer = co_await std::move(reply);
        co_return answer;
    } catch (const std::exception& e) {
        // The prefix tells the user which operation failed, followed by the exception's own text.
        // It is used only here; an answer that arrives normally is passed on unchanged.
        co_return meetingRefusal(prefix + QString::fromUtf8(e.what()));
    }
}

// Only an empty title is refused; one made of spaces goes to the server. Chat and link-mic start
// switched off and screen sharing switched on, whatever the type.
QCoro::Task<ApiResultMap> MeetingApiService::create(QString title, int type, QString password) const {
    if (title.isEmpty()) co_return meetingRefusal(QStringLiteral("会议标题不能为空"));
    QVariantMap body{{QStringLiteral("title"), title},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("allowChat"), false},
                     {QStringLiteral("allowLinkMic"), false},
                     {QStringLiteral("allowScreenShare"), true}};
    // The key is left out when there is no password, instead of being sent as empty text.
    if (!password.isEmpty()) body.insert(QStringLiteral("password"), password);
    auto reply = call(Method::Post, QStringLiteral("/api/meeting/create"), body, {}, QStringLiteral("创建会议失败: "));
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> MeetingApiService::join(QString meetingId, QString password) const {
    if (auto no = refuseId(meetingId)) co_return std::move(*no);
    // Stays unset without a password, so the request then has no JSON body at all.
    std::optional<QVariantMap> body;
    if (!password.isEmpty()) body = QVariantMap{{QStringLiteral("password"), password}};
    auto reply = call(Method::Post, meetingPath(meetingId, "/join"), body, {}, QStringLiteral("加入会议失败: "));
    co_return co_await std::move(reply);
}

// The code travels in the body and not in the path, so the check on meeting ids does not apply; it
// only has to be non-empty.
QCoro::Task<ApiResultMap> MeetingApiService::joinByCode(QString code, QString password) const {
    if (code.isEmpty()) co_return meetingRefusal(QStringLiteral("房间号不能为空"));
    QVariantMap body{{QStringLiteral("meetingCode"), code}};
    if (!password.isEmpty()) body.insert(QStringLiteral("password"), password);
    auto reply = call(Method::Post, QStringLiteral("/api/meeting/join-by-code"), body, {},
                      QStringLiteral("通过房间号加入失败: "));
    co_return co_await std::move(reply);
}

// Asks for page 0 with a size of 20 and nothing further; older entries beyond that are not
// fetched.
QCoro::Task<ApiResultMap> MeetingApiService::getHistory() const {
    auto reply =
        call(Method::Get, QStringLiteral("/api/meeting/history"), std::nullopt,
             {{QStringLiteral("page"), 0}, {QStringLiteral("size"), 20}}, QStringLiteral("获取会议历史失败: "));
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> MeetingApiService::getDetails(QString meetingId) const {
    if (auto no = refuseId(meetingId)) co_return std::move(*no);
    auto reply = call(Method::Get, meetingPath(meetingId, ""), std::nullopt, {}, QStringLiteral("获取会议详情失败: "));
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> MeetingApiService::getParticipants(QString meetingId) const {
    if (auto no = refuseId(meetingId)) co_return std::move(*no);
    auto reply = call(Method::Get, meetingPath(meetingId, "/participants"), std::nullopt, {},
                      QStringLiteral("获取参与者列表失败: "));
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> MeetingApiService::kick(QString meetingId, QString userId) const {
    // Tested first so that a missing id and a missing user share one message; refuseId can then
    // only object to the characters or the length. The user id goes into the body and needs no
    // such check.
    if (meetingId.isEmpty() || userId.isEmpty()) co_return meetingRefusal(QStringLiteral("参数不能为空"));
    if (auto no = refuseId(meetingId)) co_return std::move(*no);
    auto reply = call(Method::Post, meetingPath(meetingId, "/kick"), QVariantMap{{QStringLiteral("userId"), userId}},
                      {}, QStringLiteral("踢出参与者失败: "));
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> MeetingApiService::lock(QString meetingId) const {
    if (auto no = refuseId(meetingId)) co_return std::move(*no);
    auto reply =
        call(Method::Post, meetingPath(meetingId, "/lock"), std::nullopt, {}, QStringLiteral("锁定会议失败: "));
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> MeetingApiService::unlock(QString meetingId) const {
    if (auto no = refuseId(meetingId)) co_return std::move(*no);
    auto reply =
        call(Method::Post, meetingPath(meetingId, "/unlock"), std::nullopt, {}, QStringLiteral("解锁会议失败: "));
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> MeetingApiService::getChatHistory(QString meetingId) const {
    if (auto no = refuseId(meetingId)) co_return std::move(*no);
    auto reply = call(Method::Get, meetingPath(meetingId, "/chat-history"), std::nullopt, {},
                      QStringLiteral("获取聊天历史失败: "));
    co_return co_await std::move(reply);
}

// A refused id, an exception turned into a map and an answer without success true all come out as
// false. The prefix is empty because the message is never read.
QCoro::Task<bool> MeetingApiService::end(QString meetingId) const {
    if (refuseId(meetingId)) co_return false;
    auto reply = call(Method::Post, meetingPath(meetingId, "/end"), std::nullopt, {}, QString());
    const ApiResultMap answer = co_await std::move(reply);
    co_return succeeded(answer);
}

QCoro::Task<void> MeetingApiService::leave(QString meetingId) const {
    if (refuseId(meetingId)) co_return;
    auto reply = call(Method::Post, meetingPath(meetingId, "/leave"), std::nullopt, {}, QString());
    // Awaited only for completion. call has already turned exceptions derived from std::exception
    // into a map, and that map is dropped.
    co_await std::move(reply);
}

}  // namespace qv::meetings
