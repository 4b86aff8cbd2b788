#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

class QNetworkRequest;

namespace qv {

// The settings every HTTP client of the process uses: TLS against the
// platform's trust store, with the peer's chain and host name verified.
// Extra certificate authorities can be trusted (a deployment's own CA, a
// test CA); verification itself is never switched off.
class HttpSettings {
public:
    static HttpSettings& instance();

    QSslConfiguration sslConfiguration() const;
    void addCaCertificates(const QList<QSslCertificate>& certificates);
    QList<QSslCertificate> extraCaCertificates() const { return extraCas_; }
    void applyTo(QNetworkRequest& request) const;
    // Moves with every change of the settings; a client whose connections
    // were made under an older version drops them.
    quint64 version() const { return version_; }

    void resetForTests() {
        extraCas_.clear();
        ++version_;
    }

private:
    QList<QSslCertificate> extraCas_;
    quint64 version_ = 0;
};

}  // namespace qv
