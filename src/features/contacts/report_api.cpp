#include "features/contacts/report_api.h"

#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/api_result_map.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"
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
            QStringLiteral("垃圾信息"),    QStringLiteral("违法违规"), QStringLiteral("其他")};
}

ReportResult ReportResult::fromMap(const QVariantMap& map) {
    ReportResult r;
    const QVariant success = map.value(QStringLiteral("success"));
    r.success = success.typeId() == QMetaType::Bool && success.toBool();
    r.message = textOf(map, "message");
    r.code = textOf(map, "code");
    const QVariant status = map.value(QStringLiteral("statusCode"));
    if (status.typeId() == QMetaType::Int || status.typeId() == QMetaType::LongLong) {
        r.statusCode = status.toInt();
    } else if (status.typeId() == QMetaType::Double && status.toDouble() == static_cast<double>(status.toInt())) {
        r.statusCode = status.toInt();
    }
    return r;
}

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

ReportDialogState::ReportDialogState(QObject* parent, ApiClient* api) : QObject(parent), api_(api) {}

void ReportDialogState::setTargetId(const QString& id) {
    if (id != targetId_) {
        targetId_ = id;
        Q_EMIT changed();
    }
}

void ReportDialogState::setTargetType(const QString& type) {
    if (type != targetType_) {
        targetType_ = type;
        Q_EMIT changed();
    }
}

void ReportDialogState::selectReason(const QString& label) {
    if (reportReasons().contains(label) && label != selected_) {
        selected_ = label;
        Q_EMIT changed();
    }
}

void ReportDialogState::submit(const QString& note) { spawn(submitReport(note), QStringLiteral("report submit")); }

QCoro::Task<void> ReportDialogState::submitReport(QString note) {
    if (selected_.isEmpty()) {
        Q_EMIT toastRequested(QStringLiteral("请选择举报原因"), QStringLiteral("error"));
        co_return;
    }
    if (submitting_) {
        co_return;
    }
    QPointer<ReportDialogState> guard(this);
    submitting_ = true;
    Q_EMIT changed();
    ReportResult result;
    try {
        ChatSdk::instance();
        const ReportApi api = ReportApi::create(api_);
        auto submitTask = api.submitReport(selected_, note.trimmed().left(kMaxNoteLength), targetId_, targetType_);
        result = co_await std::move(submitTask);
    } catch (...) {
        result.message = error_text::unknownError(describeException(std::current_exception()));
    }
    if (!guard) {
        co_return;
    }
    submitting_ = false;
    Q_EMIT changed();
    Q_EMIT closeRequested(result.success);
    if (!result.success) {
        Q_EMIT toastRequested(userFacingResultMessage(result.toMap(), QStringLiteral("提交失败，请稍后重试")),
                              QStringLiteral("error"));
    }
}

}  // namespace qv
