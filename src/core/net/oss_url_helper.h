#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

struct OssCredentials {
    QString bucket;
    QString accessKeyId;
    QString accessKeySecret;
    bool operator==(const OssCredentials&) const = default;
};

// The object-storage endpoints that media URLs are built on: a primary and
// a fallback endpoint base, each with optional credentials. They start
// empty and change only through applyCdnConfig. (The media subsystem adds
// the URL operations that read them.)
class OssUrlHelper {
public:
    static OssUrlHelper& instance();

    // Takes the endpoints of a node list: a present endpoint replaces the
    // current one together with its credentials; an absent one leaves both.
    QCoro::Task<void> applyCdnConfig(QJsonObject config);

    // Credentials for an endpoint of the provider's bucket form, when both
    // key values can be resolved. Node lists carry them enciphered and this
    // client has no key for them, so no value resolves and the endpoints
    // are used without signing.
    QCoro::Task<std::optional<OssCredentials>> resolveCredentials(QString keyId, QString keySecret,
                                                                  QString endpointBase);

    const QString& primaryEndpoint() const { return primaryEndpoint_; }
    const QString& fallbackEndpoint() const { return fallbackEndpoint_; }
    const std::optional<OssCredentials>& primaryCredentials() const { return primaryCredentials_; }
    const std::optional<OssCredentials>& fallbackCredentials() const { return fallbackCredentials_; }

    void resetForTests();

private:
    QString primaryEndpoint_;
    QString fallbackEndpoint_;
    std::optional<OssCredentials> primaryCredentials_;
    std::optional<OssCredentials> fallbackCredentials_;
};

}  // namespace qv
