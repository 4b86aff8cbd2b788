/*
 * Keeps the process-wide primary and fallback object-storage endpoints and fills them from a CDN
 * config object. applyCdnConfig reads the fields, reduces both URLs to endpoint bases and then has
 * resolveCredentials pair the bucket name from the base with the two key values. Since
 * resolveCredentialValue answers nullopt whatever it is given, an applied endpoint ends up without
 * credentials.
 */
#include "core/net/oss_url_helper.h"

#include "core/net/cdn_config.h"

namespace qv {
namespace {

// The credential-value resolver: the enciphered values of a node list
// ("ENC:A256GCM:v1:..." and "AESGCM:v1:...") have no deciphering procedure
// in this client, and plain values are not accepted either.
std::optional<QString> resolveCredentialValue(const QString&) { return std::nullopt; }

}  // namespace

OssUrlHelper& OssUrlHelper::instance() {
    static OssUrlHelper helper;
    return helper;
}

QCoro::Task<void> OssUrlHelper::applyCdnConfig(QJsonObject config) {
    const CdnOssFields fields = CdnOssFields::fromConfig(config);
    const std::optional<QString> primary = fields.ossUrl ? ossEndpointBase(*fields.ossUrl) : std::nullopt;
    const std::optional<QString> fallback =
        fields.ossFailbackUrl ? ossEndpointBase(*fields.ossFailbackUrl) : std::nullopt;
    // A URL that ossEndpointBase cannot reduce counts as absent here, so primary and fallback are
    // replaced independently of one another.
    if (primary) {
        primaryEndpoint_ = *primary;
        // The result is assigned even when it is nullopt, so credentials of the former endpoint do
        // not stay beside the new one. Missing key fields are passed on as empty strings.
        primaryCredentials_ = co_await resolveCredentials(fields.keyId.value_or(QString()),
                                                          fields.keySecret.value_or(QString()), *primary);
    }
    if (fallback) {
        fallbackEndpoint_ = *fallback;
        fallbackCredentials_ = co_await resolveCredentials(fields.failbackKeyId.value_or(QString()),
                                                           fields.failbackKeySecret.value_or(QString()), *fallback);
    }
}

QCoro::Task<std::optional<OssCredentials>> OssUrlHelper::resolveCredentials(QString keyId, QString keySecret,
                                                                            QString endpointBase) {
    const std::optional<QString> bucket = bucketNameOfEndpoint(endpointBase);
    if (!bucket) {
        co_return std::nullopt;
    }
    const std::optional<QString> id = resolveCredentialValue(keyId);
    const std::optional<QString> secret = resolveCredentialValue(keySecret);
    // An id without its secret, or the reverse, is of no use, so half a pair counts as none.
    if (!id || !secret) {
        co_return std::nullopt;
    }
    co_return OssCredentials{*bucket, *id, *secret};
}

void OssUrlHelper::resetForTests() {
    primaryEndpoint_.clear();
    fallbackEndpoint_.clear();
    primaryCredentials_.reset();
    fallbackCredentials_.reset();
}

}  // namespace qv
