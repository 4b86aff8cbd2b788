#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {
class ApiClient;
}

namespace qv::settings {

struct FeedbackResult {
    bool success = false;
    std::optional<QString> message;
    std::optional<QString> code;
    std::optional<int> statusCode;

    // success only for an exactly true "success"; statusCode only when it
    // is an integer.
    static FeedbackResult fromMap(const QVariantMap& map);
};

// The feedback report: POST "/api/feedback" with {content, images} through
// the shared HTTP client.
class FeedbackApi {
public:
    explicit FeedbackApi(ApiClient* api = nullptr);
    // Never throws.
    QCoro::Task<FeedbackResult> post(QString content, QStringList imageUrls) const;
    // Throws std::runtime_error with the refusal's message (or
    // "提交失败，请稍后重试") when the report was not accepted.
    QCoro::Task<void> submit(QString content, QStringList imageUrls) const;

private:
    ApiClient* api_;
};

// {success} or {success false, message}: the page's view of a submission.
QCoro::Task<QVariantMap> submitFeedback(QString content, QStringList imageUrls, ApiClient* api = nullptr);

}  // namespace qv::settings
