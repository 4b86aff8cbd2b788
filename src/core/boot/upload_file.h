#pragma once

#include <QMap>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

struct UploadFileResult {
    bool success = false;
    QString url;
    QString thumbnailUrl;
    QString objectKey;
    std::optional<qint64> fileSize;
    QString message;
};

// Uploads a local file as multipart form data to "/api/upload" with the
// fields "file" (with its name), "category" and the extra fields; at most
// 3 tries, 500 ms and then 1000 ms apart (a cancelled upload is not tried
// again). Never throws: every failure is a result with success false.
QCoro::Task<UploadFileResult> uploadFile(QString category, QString localPath, QMap<QString, QString> extraFields,
                                         ApiClient* api = nullptr);

}  // namespace qv
