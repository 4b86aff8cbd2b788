#pragma once

#include <QString>
#include <optional>

#include "core/net/oss_url_helper.h"

namespace qv {

// The version-1 query-signed GET URL of an object URL: "OSSAccessKeyId",
// "Expires" (nowSecs + 3600) and "Signature" appended to its query.
QString presignV1(const QString& url, const OssCredentials& credentials, qint64 nowSecs);
// The parts of the signature, exposed for tests.
QString presignCanonicalResource(const QUrl& url, const QString& bucket);
QString presignStringToSign(qint64 expires, const QString& canonicalResource);
QByteArray presignSignature(const QString& secret, const QString& stringToSign);

// The URL rebased on an endpoint, signed when credentials are given; null
// without an endpoint.
std::optional<QString> signedUrlFor(const QString& url, const QString& endpoint,
                                    const std::optional<OssCredentials>& credentials, qint64 nowSecs);

}  // namespace qv
