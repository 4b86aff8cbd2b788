#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/http_types.h"
#include "core/net/network_manager.h"
#include "im/content/chat_media.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace qv {

struct ObjectPutLimits {
    qint64 connectTimeoutMs = 15'000;
    qint64 sendTimeoutMs = 1'800'000;
    qint64 receiveTimeoutMs = 300'000;
};

// PUTs to pre-signed object-storage URLs: no base URL and no account
// headers (the URL is the authorisation), http(s) only and http only on
// loopback. A file is streamed from disk in pieces, never read whole. A
// status outside 200..299 is an error (badResponse, with the status); an
// answer body is not kept. Never throws.
class ObjectPutClient : public QObject {
    Q_OBJECT
public:
    using Limits = ObjectPutLimits;
    explicit ObjectPutClient(Limits limits = Limits(), QObject* parent = nullptr);
    ~ObjectPutClient() override;

    // sent and total bytes as the network stack reports them.
    using Progress = std::function<void(qint64 sent, qint64 total)>;
    // nullopt: stored. The token's stop aborts the request (kind cancel).
    QCoro::Task<std::optional<HttpError>> putFile(QString url, QByteArray contentType, QString path, qint64 size,
                                                  Progress progress, UploadCancelTokenPtr token);
    QCoro::Task<std::optional<HttpError>> putBytes(QString url, QByteArray contentType, QByteArray bytes,
                                                   UploadCancelTokenPtr token);

private:
    QCoro::Task<std::optional<HttpError>> awaitPut(QPointer<QNetworkReply> reply, Progress progress,
                                                   UploadCancelTokenPtr token);

    Limits limits_;
    OwnedNetworkManager nam_;
};

// An HTTP client error of the cancel kind.
bool isCancelError(const HttpError& error);

}  // namespace qv
