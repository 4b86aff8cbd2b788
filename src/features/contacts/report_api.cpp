/*
 * Sends one report to the server and folds the outcome into a ReportResult. HTTP errors and
 * answers that are a map both pass through fromMap, so they are judged by the same rules. An
 * answer of another shape and an exception set the message directly and keep success at its false
 * default. toMap goes the other way, back to the map form.
 */
#include "features/contacts/report_api.h"

#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/api_result_map.h"
#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

std::optional<QString> textOf(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) {
        return std::nullopt;
    }
    return toStringOrEmpty(v);
}

}  // namespace

QStringList reportReasons() {
    return {QStringLiteral("色情/性暗示"), QStringLiteral("暴力/血腥"), QStringLiteral("诈骗/欺诈"),
            QStringLiteral("垃圾信息"),    QStringLiteral("违法违规"),  QStringLiteral("其他")};
}

ReportResult ReportResult::fromMap(const QVariantMap& map) {
    ReportResult r;
    const QVariant success = map.value(QStringLiteral("success"));
    // The type is tested before the value because QVariant would turn 1 or the text "true" into
    // true; here both count as failure.
    r.success = success.typeId() == QMetaType::Bool && success.toBool();
    r.message = textOf(map, "message");
    r.code = textOf(map, "code");
    const QVariant status = map.value(QStringLiteral("statusCode"));
    const bool integral = status.typeId() == QMetaType::Int || status.typeId() == QMetaType::LongLong;
    // A whole number may also arrive as a double: 404.0 equals its int form and becomes 404, while
    // 404.5 does not and leaves statusCode unset, as the text "404" does.
    if (integral ||
        (status.typeId() == QMetaType::Double && status.toDouble() == static_cast<double>(status.toInt()))) {
        r.statusCode = status.toInt();
    }
    return r;
}

// All four keys are written; an unset optional becomes an invalid QVariant rather than a missing
// key.
QVariantMap ReportResult::toMap() const {
    return {{QStringLiteral("success"), success},
            {QStringLiteral("message"), message ? QVariant(*message) : QVariant()},
            {QStringLiteral("code"), code ? QVariant(*code) : QVariant()},
            {QStringLiteral("statusCode"), statusCode ? QVariant(*statusCode) : QVariant()}};
}

ReportApi ReportApi::create(ApiClient* api) { return ReportApi(api ? api : &ApiClient::instance()); }

QCoro::Task<ReportResult> ReportApi::submitReport(QString category, QString description, QString targetId,
                                                  QString targetType) const {
    ApiClient* api = api_;
    try {
        const QVariantMap body{{QStringLiteral("targetId"), targetId},
                               {QStringLiteral("targetType"), targetType},
                               {QStringLiteral("category"), category},
                               {QStringLiteral("description"), description}};
        auto request = api->httpClient().post(QStringLiteral("/api/report"), HttpBody::json(body));
        const HttpOutcome outcome = co_await std::move(request);
        if (!outcome.ok()) {
            co_return ReportResult::fromMap(apiErrorResult(outcome.error()));
        }
        const HttpResponse& response = outcome.response();
        if (response.data.typeId() == QMetaType::QVariantMap) {
            co_return ReportResult::fromMap(response.data.toMap());
        }
        // success stays false here even when the HTTP status was a good one, since without a map
        // nothing confirms the report.
        ReportResult invalid;
        // The body (an HTML error page, a stack trace) is for the log.
        invalid.message = error_text::labelled(QStringLiteral("无效的举报响应"), QString::fromUtf8(response.bytes));
        invalid.statusCode = response.status;
        co_return invalid;
    } catch (...) {
        ReportResult failed;
        failed.message = error_text::unknownError(describeException(std::current_exception()));
        co_return failed;
    }
}

}  // namespace qv
