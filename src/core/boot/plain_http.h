#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

#include <qcoro/qcorotask.h>

namespace qv {

struct PlainHttpResponse {
    int status = 0;  // 0 when no HTTP answer arrived
    QByteArray body;
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request on a fresh network manager made for it and closed after it:
// none of the REST client's interceptors or headers. The whole request is
// bounded by boundMs (on Clock::instance()); at the bound it is aborted and
// std::runtime_error is thrown, as for a transport error. Certificates are
// verified.
QCoro::Task<PlainHttpResponse> plainHttpGet(QUrl url, qint64 boundMs);
QCoro::Task<PlainHttpResponse> plainHttpPost(QUrl url, QByteArray body, HttpHeaders headers, qint64 boundMs);

// The API server as the start-up reaches it before the REST client exists:
// its base URL as the preferences name it now, and one plain GET bounded by
// boundMs.
class PlainApiServer {
public:
    virtual ~PlainApiServer() = default;
    virtual QString baseUrl() = 0;
    virtual QCoro::Task<PlainHttpResponse> get(QUrl url, qint64 boundMs) = 0;
};

// The SDK's current base URL and plainHttpGet.
class CurrentPlainApiServer final : public PlainApiServer {
public:
    QString baseUrl() override;
    QCoro::Task<PlainHttpResponse> get(QUrl url, qint64 boundMs) override;
};

}  // namespace qv
