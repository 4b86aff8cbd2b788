#pragma once

#include <QByteArray>
#include <QList>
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

}  // namespace qv
