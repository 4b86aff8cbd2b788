#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/net/http_types.h"

class QNetworkAccessManager;

namespace qv {

// The answer of one download to a file: the error carries its kind and,
// for an error status, the answer's status.
struct MediaFetchResult {
    bool ok = false;
    qint64 bytes = 0;
    std::optional<HttpError> error;
};

// Downloads from object storage and candidate hosts: a plain GET written
// to a file as it arrives, with no authorization or account headers (these
// go only to the API server), http(s) only and http only on loopback.
// The connect bound covers the time until the answer starts; the receive
// bound the silence between answer bytes; 0 means none.
class MediaFetcher : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qint64 connectTimeoutMs = 15'000;
        qint64 receiveTimeoutMs = 30 * 60'000;
    };
    explicit MediaFetcher(Limits limits, QObject* parent = nullptr);
    ~MediaFetcher() override;

    using Progress = std::function<void(qint64 received, qint64 total)>;
    // cancelled: set by the caller to stop the download (checked on every
    // chunk and every timer tick).
    QCoro::Task<MediaFetchResult> fetchToFile(QString url, QString path, Progress progress = {},
                                              std::shared_ptr<bool> cancelled = {});
    // Cancels every running download.
    void abortAll();

Q_SIGNALS:
    void abortRequested();

private:
    Limits limits_;
    std::unique_ptr<QNetworkAccessManager> nam_;
};

}  // namespace qv
