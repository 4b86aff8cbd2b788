/*
 * Turns calls about posts, comments and privacy into HTTP requests, and the replies into records,
 * ids, flags and counts. A reply is checked for a transport failure first, then for its status and
 * the shape of its body where an answer is read from it. Likes and privacy updates share
 * postForResult and the two deletions share deleteAt, so what counts as success is decided in one
 * place, isSuccessBody. Strings are taken by value because the coroutines still need them after
 * the caller's arguments are gone.
 */
#include "features/moments/moments_api.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/base/debug_console.h"
#include "core/net/api_client.h"
#include "core/net/http_client.h"
#include "core/net/path_segment.h"
#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

const QString kTag = QStringLiteral("[MomentApiService] ");

// A page of posts with their comments runs to hundreds of KB; above this
// its records are read on a worker, below it the hop would cost more than
// the read.
constexpr qsizetype kAsidePageBytes = 4 * 1024;

// The flag must be a real boolean: a body with "success": 1 or "success": "true" counts as a
// refusal. So does a missing key, because the invalid QVariant it yields has another type.
bool isSuccessBody(const HttpResponse& r) {
    if (r.status != 200 || r.data.typeId() != QMetaType::QVariantMap) return false;
    const QVariant success = r.data.toMap().value(QStringLiteral("success"));
    return success.typeId() == QMetaType::Bool && success.toBool();
}

// The status is added only when the error carries a response: a failure with a 500 reply ends in "
// (status 500)", one that got no reply ends with the message.
QString httpFailure(const HttpError& e) {
    QString text = httpErrorKindName(e.kind) + QStringLiteral(": ") + e.message;
    if (e.response) text += QStringLiteral(" (status %1)").arg(e.response->status);
    return text;
}

// Adds the same prefix that MomentsError puts into what(), so failures logged without a throw read
// like those logged from a catch block.
QString errorText(const HttpError& e) { return QStringLiteral("Exception: ") + httpFailure(e); }

// An id as one path segment; a failure when it cannot be one.
QString idPath(const QString& prefix, const QString& id, const QString& suffix = QString()) {
    // The throw comes before a request is made. In getUserMoments it reaches whoever awaits the
    // task; deleteAt, getMyCoverUrl and getRelationSetting call this inside their try block and
    // answer their neutral value instead.
    const std::optional<QString> path = pathWithId(prefix, id);
    if (!path) throw MomentsError(QStringLiteral("the id \"%1\" cannot be a path segment").arg(id));
    return *path + suffix;
}

// A count read as the Part says: a number or null, truncated; else a failure.
qint64 readCount(const QVariant& v) {
    // A missing key arrives as an invalid QVariant and reads as 0 like an explicit null, so an
    // absent count is not a failure.
    if (isNullValue(v)) return 0;
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong();
        case QMetaType::Double:
            // The cast cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
            return static_cast<qint64>(v.toDouble());
        // Text lands here too: "5" is refused, not converted.
        default:
            throw MomentsError(QStringLiteral("count is not a number"));
    }
}

bool readBool(const QVariant& v) {
    // Null or absent means the setting is off. Another type throws, which getRelationSetting
    // answers with its defaults.
    if (isNullValue(v)) return false;
    if (v.typeId() != QMetaType::Bool) throw MomentsError(QStringLiteral("a setting is not a boolean"));
    return v.toBool();
}

}  // namespace

MomentsError::MomentsError(const QString& message)
    : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()) {}

// "Exception: " is 11 characters long, so mid(11) gives back the message the constructor received.
// The prefix there and the number here must change together.
QString MomentsError::message() const { return QString::fromStdString(what()).mid(11); }

// Null selects the shared client. A client passed in is kept as a bare pointer and not owned, so
// it has to outlive the service.
MomentApiService::MomentApiService(ApiClient* api) : api_(api ? api : &ApiClient::instance()) {}

HttpClient& MomentApiService::http() const { return api_->httpClient(); }

QCoro::Task<MomentPage> MomentApiService::getTimeline(int page, int size) {
    HttpClient& h = http();
    auto job = h.get(QStringLiteral("/api/moments/timeline"),
                     {{QStringLiteral("page"), page}, {QStringLiteral("size"), size}});
    const HttpOutcome outcome = co_await std::move(job);
    if (!outcome.ok()) throw MomentsError(httpFailure(outcome.error()));
    if (outcome.response().status != 200) {
        throw MomentsError(QStringLiteral("Failed to load timeline: %1").arg(outcome.response().status));
    }
    const HttpResponse& r = outcome.response();
    const int kind = r.data.typeId();
    // The worker is used only for a map or list body of more than 4096 bytes; one of exactly 4096
    // is still read here. A body of another kind goes to fromResponse whatever its size.
    if ((kind != QMetaType::QVariantMap && kind != QMetaType::QVariantList) || r.bytes.size() <= kAsidePageBytes) {
        co_return MomentPage::fromResponse(r.data, size);
    }
    // The lambda captures its own copy instead of a reference into outcome, which lives in the
    // coroutine frame. The worker can then finish its read even if that frame is destroyed first.
    // QByteArray is implicitly shared, so the copy does not duplicate the bytes.
    const QByteArray body = r.bytes;
    QFuture<MomentBodyRead> reading = QtConcurrent::run([body, size] { return MomentPage::readBody(body, size); });
    MomentBodyRead read = co_await reading;
    // The worker collects the lines about skipped records and they are printed here. Printing
    // comes before the failure check, so the lines appear even when the read as a whole failed.
    for (const QString& line : std::as_const(read.skippedLines)) debugConsolePrint(line);
    // The worker reports a failure as text within its result; it becomes an exception only here,
    // in the awaiting coroutine.
    if (read.failure) throw MomentReadError(read.failure->toStdString());
    co_return std::move(read.page);
}

QCoro::Task<QList<Moment>> MomentApiService::getUserMoments(QString userId, int page, int size) {
    const QString path = idPath(QStringLiteral("/api/moments/user/"), userId);
    HttpClient& h = http();
    auto job = h.get(path, {{QStringLiteral("page"), page}, {QStringLiteral("size"), size}});
    const HttpOutcome outcome = co_await std::move(job);
    if (!outcome.ok()) throw MomentsError(httpFailure(outcome.error()));
    if (outcome.response().status != 200) {
        throw MomentsError(QStringLiteral("Failed to load user moments: %1").arg(outcome.response().status));
    }
    // The records are read in this coroutine whatever the body's size, without the worker that
    // getTimeline uses.
    co_return Moment::listFromJson(outcome.response().data);
}

QCoro::Task<std::optional<QString>> MomentApiService::publishMoment(QString content, QVariantList medias,
                                                                    QString visibilityType,
                                                                    std::optional<QVariantMap> location,
                                                                    std::optional<QVariantList> visibilityList) {
    // visibilityList is sent in every case, as an empty list when none was given, while location
    // is left out of the body altogether when absent.
    QVariantMap body{{QStringLiteral("content"), content},
                     {QStringLiteral("visibilityType"), visibilityType},
                     {QStringLiteral("medias"), medias},
                     {QStringLiteral("visibilityList"), visibilityList.value_or(QVariantList())}};
    if (location) body.insert(QStringLiteral("location"), *location);
    try {
        HttpClient& h = http();
        auto job = h.post(QStringLiteral("/api/moments/publish"), HttpBody::json(body));
        const HttpOutcome outcome = co_await std::move(job);
        if (!outcome.ok()) throw MomentsError(httpFailure(outcome.error()));
        const HttpResponse& r = outcome.response();
        // This reply is not tested for "success": the presence of a momentId decides whether the
        // post counts as published.
        if (r.status != 200 || r.data.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
        const QVariantMap map = r.data.toMap();
        const QVariant data = map.value(QStringLiteral("data"));
        // When "data" is a map, only that map is searched. {"momentId":"7"} gives 7, but
        // {"data":{},"momentId":"7"} gives nothing, because the top level is not tried as a second
        // choice.
        const QVariant id = data.typeId() == QMetaType::QVariantMap ? data.toMap().value(QStringLiteral("momentId"))
                                                                    : map.value(QStringLiteral("momentId"));
        if (isNullValue(id)) co_return std::nullopt;
        // A numeric id is not converted. The throw is caught below, so the caller gets no id and
        // the console shows the reason.
        if (id.typeId() != QMetaType::QString) throw MomentsError(QStringLiteral("momentId is not a text"));
        co_return id.toString();
    } catch (const std::exception& e) {
        debugConsolePrint(kTag + QStringLiteral("publishMoment error: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// A status-200 refusal is no deletion: the body must say success.
QCoro::Task<bool> MomentApiService::deleteAt(QString prefix, QString id, QString operation) const {
    try {
        // Built inside the try, so an id that cannot be a path segment is logged under the
        // operation's name and answers false without a request.
        const QString path = idPath(prefix, id);
        HttpClient& h = http();
        auto job = h.del(path);
        const HttpOutcome outcome = co_await std::move(job);
        if (!outcome.ok()) throw MomentsError(httpFailure(outcome.error()));
        co_return isSuccessBody(outcome.response());
    } catch (const std::exception& e) {
        debugConsolePrint(kTag + operation + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> MomentApiService::deleteMoment(QString momentId) {
    // Not a coroutine itself: it hands back deleteAt's task, whose frame holds the strings by
    // value. The last argument only names the operation in the console line.
    return deleteAt(QStringLiteral("/api/moments/"), std::move(momentId), QStringLiteral("deleteMoment"));
}

QCoro::Task<bool> MomentApiService::deleteComment(QString commentId) {
    return deleteAt(QStringLiteral("/api/moments/comment/"), std::move(commentId), QStringLiteral("deleteComment"));
}

QCoro::Task<bool> MomentApiService::postForResult(QString path, std::optional<QVariantMap> body) const {
    HttpClient& h = http();
    // Without a body an empty HttpBody is posted rather than an empty JSON object; like and unlike
    // use this form.
    auto job = h.post(path, body ? HttpBody::json(*body) : HttpBody());
    const HttpOutcome outcome = co_await std::move(job);
    // Only a transport failure is printed. A refusal, by status or by the "success" flag, answers
    // false without a console line.
    if (!outcome.ok()) {
        debugConsolePrint(kTag + path + QStringLiteral(" error: ") + errorText(outcome.error()));
        co_return false;
    }
    co_return isSuccessBody(outcome.response());
}

QCoro::Task<bool> MomentApiService::like(QString momentId) {
    // Uses pathWithId directly and not idPath, whose throw would leave this coroutine, as there is
    // no try block here. An unusable id therefore answers false, with no request made.
    std::optional<QString> path = pathWithId(QStringLiteral("/api/moments/"), momentId);
    if (!path) co_return false;
    auto job = postForResult(*path + QStringLiteral("/like"), std::nullopt);
    const bool ok = co_await std::move(job);
    co_return ok;
}

QCoro::Task<bool> MomentApiService::unlike(QString momentId) {
    // Same handling of an unusable id as in like; only the path suffix differs.
    std::optional<QString> path = pathWithId(QStringLiteral("/api/moments/"), momentId);
    if (!path) co_return false;
    auto job = postForResult(*path + QStringLiteral("/unlike"), std::nullopt);
    const bool ok = co_await std::move(job);
    co_return ok;
}

QCoro::Task<std::optional<QString>> MomentApiService::addComment(QString momentId, QString content,
                                                                 std::optional<QString> replyToUserId) {
    // The post's id travels in the body, so it needs no check as a path segment. replyToUserId is
    // added only for a reply to someone.
    QVariantMap body{{QStringLiteral("momentId"), momentId}, {QStringLiteral("content"), content}};
    if (replyToUserId) body.insert(QStringLiteral("replyToUserId"), *replyToUserId);
    HttpClient& h = http();
    const QString path = QStringLiteral("/api/moments/comment");
    auto job = h.post(path, HttpBody::json(body));
    const HttpOutcome outcome = co_await std::move(job);
    if (!outcome.ok()) {
        debugConsolePrint(kTag + path + QStringLiteral(" error: ") + errorText(outcome.error()));
        co_return std::nullopt;
    }
    // An empty optional means the comment was not accepted. Past this line the optional holds a
    // text even when the reply carries no commentId, so callers should test the optional and not
    // the text to learn whether it worked.
    if (!isSuccessBody(outcome.response())) co_return std::nullopt;
    const QVariantMap answer = outcome.response().data.toMap();
    const QVariant data = answer.value(QStringLiteral("data"));
    const QVariant id = data.typeId() == QMetaType::QVariantMap ? data.toMap().value(QStringLiteral("commentId"))
                                                                : answer.value(QStringLiteral("commentId"));
    co_return toStringOrEmpty(id);
}

QCoro::Task<qint64> MomentApiService::getUnreadCount() {
    try {
        HttpClient& h = http();
        auto job = h.get(QStringLiteral("/api/moments/unread-count"));
        const HttpOutcome outcome = co_await std::move(job);
        if (!outcome.ok()) throw MomentsError(httpFailure(outcome.error()));
        const HttpResponse& r = outcome.response();
        if (r.status != 200 || r.data.typeId() != QMetaType::QVariantMap) co_return 0;
        const QVariantMap map = r.data.toMap();
        const QVariant data = map.value(QStringLiteral("data"));
        // Both reply shapes are read: {"data":{"count":3}} and {"count":3} each give 3. A count of
        // the wrong type throws and ends as 0 through the catch below.
        co_return readCount(data.typeId() == QMetaType::QVariantMap ? data.toMap().value(QStringLiteral("count"))
                                                                    : map.value(QStringLiteral("count")));
    } catch (const std::exception& e) {
        debugConsolePrint(kTag + QStringLiteral("getUnreadCount error: ") + QString::fromUtf8(e.what()));
    }
    co_return 0;
}

QCoro::Task<void> MomentApiService::clearUnreadCount() {
    HttpClient& h = http();
    auto job = h.post(QStringLiteral("/api/moments/unread-count/clear"));
    const HttpOutcome outcome = co_await std::move(job);
    // Once a reply has arrived without an error in the outcome, its status and body are not looked
    // at.
    if (!outcome.ok()) {
        debugConsolePrint(kTag + QStringLiteral("clearUnreadCount error: ") + errorText(outcome.error()));
    }
}

QCoro::Task<qint64> MomentApiService::getLatestTimestamp() {
    try {
        HttpClient& h = http();
        auto job = h.get(QStringLiteral("/api/moments/latest-timestamp"));
        const HttpOutcome outcome = co_await std::move(job);
        if (!outcome.ok()) throw MomentsError(httpFailure(outcome.error()));
        const HttpResponse& r = outcome.response();
        if (r.status != 200 || r.data.typeId() != QMetaType::QVariantMap) co_return 0;
        const QVariant data = r.data.toMap().value(QStringLiteral("data"));
        // Unlike the unread count, the timestamp is read only from inside "data". A caller cannot
        // tell "no posts" from a failed call, as both give 0.
        if (data.typeId() != QMetaType::QVariantMap) co_return 0;
        co_return readCount(data.toMap().value(QStringLiteral("latestTimestamp")));
    } catch (const std::exception& e) {
        debugConsolePrint(kTag + QStringLiteral("getLatestTimestamp error: ") + QString::fromUtf8(e.what()));
    }
    co_return 0;
}

QCoro::Task<std::optional<QString>> MomentApiService::getMyCoverUrl(QString userId) {
    try {
        const QString path = idPath(QStringLiteral("/api/user/"), userId);
        HttpClient& h = http();
        auto job = h.get(path);
        const HttpOutcome outcome = co_await std::move(job);
        if (!outcome.ok()) throw MomentsError(httpFailure(outcome.error()));
        const HttpResponse& r = outcome.response();
        if (r.status != 200 || r.data.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
        const QVariant data = r.data.toMap().value(QStringLiteral("data"));
        if (data.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
        // The cover is one field of the user's record. Null or missing gives no cover, while an
        // empty text is returned as it stands.
        const QVariant url = data.toMap().value(QStringLiteral("momentsBgUrl"));
        if (isNullValue(url)) co_return std::nullopt;
        if (url.typeId() != QMetaType::QString) throw MomentsError(QStringLiteral("momentsBgUrl is not a text"));
        co_return url.toString();
    } catch (const std::exception& e) {
        debugConsolePrint(kTag + QStringLiteral("getMyCoverUrl error: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<QVariantMap> MomentApiService::getRelationSetting(QString userId) {
    // These defaults are the answer for a failed request, an odd body or a setting of the wrong
    // type, so both keys are present in the result in every case.
    QVariantMap out{{QStringLiteral("hideMyMoments"), false}, {QStringLiteral("hideHisMoments"), false}};
    try {
        const QString path = idPath(QStringLiteral("/api/moments/privacy/relation/"), userId);
        HttpClient& h = http();
        auto job = h.get(path);
        const HttpOutcome outcome = co_await std::move(job);
        if (!outcome.ok()) throw MomentsError(httpFailure(outcome.error()));
        const HttpResponse& r = outcome.response();
        if (r.status == 200 && r.data.typeId() == QMetaType::QVariantMap) {
            const QVariant data = r.data.toMap().value(QStringLiteral("data"));
            if (data.typeId() == QMetaType::QVariantMap) {
                const QVariantMap d = data.toMap();
                // Both flags are read before out is replaced. If hideMyMoments is true but
                // hideHisMoments is the text "yes", the second read throws and the caller gets
                // false for both, not a half-read pair.
                const bool mine = readBool(d.value(QStringLiteral("hideMyMoments")));
                const bool his = readBool(d.value(QStringLiteral("hideHisMoments")));
                out = {{QStringLiteral("hideMyMoments"), mine}, {QStringLiteral("hideHisMoments"), his}};
            }
        }
    } catch (const std::exception& e) {
        debugConsolePrint(kTag + QStringLiteral("getRelationSetting error: ") + QString::fromUtf8(e.what()));
    }
    co_return out;
}

QCoro::Task<bool> MomentApiService::updateRelationSetting(QString targetUserId, bool hideMyMoments,
                                                          bool hideHisMoments) {
    const QVariantMap body{{QStringLiteral("targetUserId"), targetUserId},
                           {QStringLiteral("hideMyMoments"), hideMyMoments},
                           {QStringLiteral("hideHisMoments"), hideHisMoments}};
    // The answer follows postForResult's rule, so a status 200 without "success": true is reported
    // as not saved.
    auto job = postForResult(QStringLiteral("/api/moments/privacy/relation"), body);
    const bool ok = co_await std::move(job);
    co_return ok;
}

QCoro::Task<bool> MomentApiService::updateGlobalPrivacy(QString momentsVisibility) {
    const QVariantMap body{{QStringLiteral("momentsVisibility"), momentsVisibility}};
    auto job = postForResult(QStringLiteral("/api/moments/privacy/global"), body);
    const bool ok = co_await std::move(job);
    co_return ok;
}

}  // namespace qv
