/*
 * Builds the TLS configuration for requests from Qt's default plus a shared list of extra
 * certificate authorities, and counts the additions to that list.
 */
#include "core/net/http_settings.h"

#include <QNetworkRequest>

namespace qv {

HttpSettings& HttpSettings::instance() {
    static HttpSettings settings;
    return settings;
}

QSslConfiguration HttpSettings::sslConfiguration() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCas_.isEmpty()) {
        config.addCaCertificates(extraCas_);
    }
    return config;
}

void HttpSettings::addCaCertificates(const QList<QSslCertificate>& certificates) {
    for (const QSslCertificate& cert : certificates) {
        // Null certificates and ones already held leave the version alone, so adding one CA twice
        // moves it once.
        if (!cert.isNull() && !extraCas_.contains(cert)) {
            extraCas_.append(cert);
            ++version_;
        }
    }
}

void HttpSettings::applyTo(QNetworkRequest& request) const { request.setSslConfiguration(sslConfiguration()); }

}  // namespace qv
