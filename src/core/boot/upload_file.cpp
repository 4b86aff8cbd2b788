#include "core/boot/upload_file.h"

#include <QFile>
#include <QFileInfo>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

constexpr int kAttempts = 3;
constexpr qint64 kDelaysMs[] = {500, 1000};

UploadFileResult fromOutcome(const HttpOutcome& outcome, bool* cancelled) {
    UploadFileResult result;
    if (!outcome.ok()) {
        const HttpError& error = outcome.error();
        if (error.kind == HttpErrorKind::cancel) {
            *cancelled = true;
            result.message = QStringLiteral("上传已取消");
            return result;
        }
        if (error.response) {
            const QString message = toStringOrEmpty(error.response->data.toMap().value("message"));
            if (!message.isEmpty()) {
                result.message = message;
                return result;
            }
        }
        result.message = error.message.isEmpty() ? QStringLiteral("网络错误") : error.message;
        return result;
    }
    const QVariant body = outcome.response().data;
    const QVariantMap answer = body.toMap();
    if (body.typeId() != QMetaType::QVariantMap || answer.value("success").toBool() != true ||
        answer.value("success").typeId() != QMetaType::Bool) {
        const QString message = toStringOrEmpty(answer.value("message"));
        result.message = message.isEmpty() ? QStringLiteral("上传失败") : message;
        return result;
    }
    const QVariant data = answer.value("data");
    if (data.typeId() != QMetaType::QVariantMap) {
        result.message = QStringLiteral("服务器返回数据格式异常");
        return result;
    }
    const QVariantMap fields = data.toMap();
    result.success = true;
    result.url = toStringOrEmpty(fields.value("url"));
    result.thumbnailUrl = toStringOrEmpty(fields.value("thumbnailUrl"));
    result.objectKey = toStringOrEmpty(fields.value("objectKey"));
    const QVariant size = fields.value("fileSize");
    if (size.isValid() && !size.isNull()) {
        result.fileSize = toIntOr(size, 0);
    }
    return result;
}

}  // namespace

QCoro::Task<UploadFileResult> uploadFile(QString category, QString localPath, QMap<QString, QString> extraFields,
                                         ApiClient* api) {
    UploadFileResult last;
    try {
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        file.close();
        // The archive streams from disk on each try: it is never read whole.
        HttpFormData form;
        form.addFileFromPath(QStringLiteral("file"), QFileInfo(localPath).fileName(),
                             QByteArrayLiteral("application/octet-stream"), localPath);
        form.addField(QStringLiteral("category"), category);
        for (auto it = extraFields.cbegin(); it != extraFields.cend(); ++it) {
            form.addField(it.key(), it.value());
        }
        ApiClient& client = api ? *api : ApiClient::instance();
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (attempt > 0) {
                auto wait = Clock::instance().sleep(kDelaysMs[attempt - 1]);
                co_await std::move(wait);
            }
            auto post = client.httpClient().post(QStringLiteral("/api/upload"), HttpBody::form(form));
            const HttpOutcome outcome = co_await std::move(post);
            bool cancelled = false;
            last = fromOutcome(outcome, &cancelled);
            if (last.success || cancelled) {
                co_return last;
            }
        }
    } catch (...) {
        last = UploadFileResult{};
        last.message = QStringLiteral("上传失败: ") + describeException(std::current_exception());
    }
    co_return last;
}

}  // namespace qv
