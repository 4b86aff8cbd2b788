/*
 * Sends a user's feedback report and turns whatever comes back into one result shape. Control runs
 * through three layers: submitFeedback awaits submit, which awaits post. Here post folds server
 * replies, request errors and exceptions into a FeedbackResult; submit turns a refusal into an
 * exception; submitFeedback turns that exception back into a map a page can read.
 */
#include "features/settings/feedback_api.h"

#include <stdexcept>

#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/api_result_map.h"
#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"

namespace qv::settings {
namespace {

// Keeps "absent or null" (none) apart from an empty text, which comes back as a present value;
// submit treats both as having no message.
std::optional<QString> textOf(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    if (isNullValue(v)) return std::nullopt;
    return toStringOrEmpty(v);
}

const QString kSubmitFailed = QStringLiteral("提交失败，请稍后重试");

}  // namespace

FeedbackResult FeedbackResult::fromMap(const QVariantMap& map) {
    FeedbackResult r;
    const QVariant success = map.value(QStringLiteral("success"));
    r.success = success.typeId() == QMetaType::Bool && success.toBool();
    r.message = textOf(map, "message");
    r.code = textOf(map, "code");
    const QVariant status = map.value(QStringLiteral("statusCode"));
    const bool integral = status.typeId() == QMetaType::Int || status.typeId() == QMetaType::LongLong;
    // JSON numbers may arrive as doubles, so a whole one counts too: 413.0 converts to 413 and
    // compares equal, while 413.5 differs from its int and leaves statusCode none.
    if (integral ||
        (status.typeId() == QMetaType::Double && status.toDouble() == static_cast<double>(status.toInt()))) {
        r.statusCode = status.toInt();
    }
    return r;
}

FeedbackApi::FeedbackApi(ApiClient* api) : api_(api ? api : &ApiClient::instance()) {}

QCoro::Task<FeedbackResult> FeedbackApi::post(QString content, QStringList imageUrls) const {
    ApiClient* api = api_;
    try {
        const QVariantMap body{{QStringLiteral("content"), content}, {QStringLiteral("images"), QVariant(imageUrls)}};
        auto request = api->httpClient().post(QStringLiteral("/api/feedback"), HttpBody::json(body));
        const HttpOutcome outcome = co_await std::move(request);
        // The error is put in map form first, so refusals and accepted replies go through the same
        // reading rules.
        if (!outcome.ok()) co_return FeedbackResult::fromMap(apiErrorResult(outcome.error()));
        const HttpResponse& response = outcome.response();
        if (response.data.typeId() == QMetaType::QVariantMap) co_return FeedbackResult::fromMap(response.data.toMap());
        // The body is no map, so success keeps its default false, and the HTTP status is kept
        // beside the raw text.
        FeedbackResult invalid;
        invalid.message = error_text::labelled(QStringLiteral("无效的反馈响应"), QString::fromUtf8(response.bytes));
        invalid.statusCode = response.status;
        co_return invalid;
    } catch (...) {
        FeedbackResult failed;
        failed.message = error_text::unknownError(describeException(std::current_exception()));
        co_return failed;
    }
}

QCoro::Task<void> FeedbackApi::submit(QString content, QStringList imageUrls) const {
    auto posting = post(std::move(content), std::move(imageUrls));
    const FeedbackResult result = co_await std::move(posting);
    if (!result.success) {
        const QString message = result.message && !result.message->isEmpty() ? *result.message : kSubmitFailed;
        throw std::runtime_error(message.toStdString());
    }
}

QCoro::Task<QVariantMap> submitFeedback(QString content, QStringList imageUrls, ApiClient* api) {
    try {
        // Lives in this coroutine's frame, because submit's coroutine still uses the object while
        // it is suspended.
        const FeedbackApi feedback(api);
        auto submitting = feedback.submit(std::move(content), std::move(imageUrls));
        co_await std::move(submitting);
        co_return QVariantMap{{QStringLiteral("success"), true}};
    } catch (const std::exception& error) {
        QString text = QString::fromStdString(error.what());
        // 11 is the length of "Exception: ", so "Exception: busy" is shown as "busy".
        if (text.startsWith(QLatin1String("Exception: "))) text = text.mid(11);
        co_return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("message"), text}};
    }
}

}  // namespace qv::settings
