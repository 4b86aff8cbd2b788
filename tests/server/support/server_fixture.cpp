/*
 * Runs the local server for a test, makes its TLS material and sends it blocking requests. The
 * fixture starts the server in its constructor, so an object that exists has a started server
 * behind it. Certificate generation writes its files into the given folder by running openssl, and
 * the result turns those files into a TLS configuration for the server side, while its CA
 * certificate can go into the trusted list of a request. The request function drives one exchange
 * to its end and returns status, body, headers and error as plain values.
 */
#include "server/support/server_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslKey>
#include <stdexcept>

#include "support/test_support.h"

namespace qv::test {

server::ServerOptions ServerFixture::defaultOptions() {
    server::ServerOptions options;
    // Port 0 lets the system pick a free port, so the number is known only after the start and has
    // to be read through port().
    options.port = 0;
    options.enableControl = true;
    options.passwordIterations = 1000;  // fast tests; production uses the default
    return options;
}

ServerFixture::ServerFixture(server::ServerOptions options)
    : server_(std::make_unique<server::LocalServer>(std::move(options))) {
    // A failed start throws out of the constructor, so no half-started fixture reaches the test;
    // server_ is already built by then and is released as the exception unwinds.
    QString error;
    if (!server_->start(&error)) {
        throw std::runtime_error("the local server did not start: " + error.toStdString());
    }
}

ServerFixture::~ServerFixture() = default;

QSslConfiguration TestCertificates::serverConfiguration() const {
    QFile cert(serverCertPath);
    QFile key(serverKeyPath);
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the test certificate");
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
    // QSslKey must be told the algorithm; Ec matches the prime256v1 keys that generate() makes,
    // and a key of another kind would load as null.
    config.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem));
    return config;
}

std::optional<TestCertificates> TestCertificates::generate(const QString& dir, QString* error) {
    QDir folder(dir);
    const auto path = [&](const char* name) { return folder.filePath(QLatin1String(name)); };
    {
        // The inner block closes and flushes this file before openssl, a separate process, reads
        // it in the last step.
        QFile ext(path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write server.ext");
            return std::nullopt;
        }
        ext.write(
            "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
            "basicConstraints=CA:FALSE\n"
            "keyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=serverAuth\n");
    }
    // With -nodes the keys are written unencrypted, so openssl asks for no passphrase and
    // serverConfiguration() can load the key without one.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the CA key and certificate come first, then the server's key and signing
    // request, and the third step signs that request with the CA files and applies server.ext.
    const QList<QStringList> steps{
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"), path("ca.pem"),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=Quorvane Test CA"), QStringLiteral("-addext"),
                        QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req")} + ec +
            QStringList{QStringLiteral("-keyout"), path("server.key"), QStringLiteral("-out"), path("server.csr"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path("server.csr"),
                    QStringLiteral("-CA"), path("ca.pem"), QStringLiteral("-CAkey"), path("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), path("server.pem"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), path("server.ext")},
    };
    for (const QStringList& args : steps) {
        QProcess tool;
        // Merged channels put openssl's error output into what readAll() returns for the message
        // below.
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("openssl"), args);
        // Each step gets up to 30 seconds; a tool that cannot be started also makes
        // waitForFinished() return false, so a machine without openssl ends here too.
        if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            *error = QStringLiteral("openssl %1 failed: %2")
                         .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(tool.readAll()));
            return std::nullopt;
        }
    }
    TestCertificates certs;
    certs.caCertPath = path("ca.pem");
    certs.serverCertPath = path("server.pem");
    certs.serverKeyPath = path("server.key");
    // Reading the CA back gives callers a certificate object and catches a file that openssl wrote
    // but Qt cannot parse.
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(certs.caCertPath);
    if (ca.isEmpty()) {
        *error = QStringLiteral("the generated CA does not read back");
        return std::nullopt;
    }
    certs.ca = ca.first();
    return certs;
}

// A body that is not JSON, or whose top level is an array, gives an empty object.
QJsonObject PlainReply::json() const { return QJsonDocument::fromJson(body).object(); }

QByteArray PlainReply::header(const QByteArray& name) const {
    // Header names compare without case, and the first match wins if a name is listed twice.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

PlainReply plainRequest(const QByteArray& method, const QString& url, const QByteArray& body,
                        const QList<QPair<QByteArray, QByteArray>>& headers, const QList<QSslCertificate>& trustedCas,
                        int limitMs) {
    // The manager is the reply's parent, so the early return on a timeout still frees the reply.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (!trustedCas.isEmpty()) {
        // This is a copy of the default configuration, so the extra CAs count for this request
        // only.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(trustedCas);
        request.setSslConfiguration(ssl);
    }
    // Set before the caller's headers, so a Content-Type among those replaces this one.
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    PlainReply result;
    if (!waitUntil([&] { return reply->isFinished(); }, limitMs)) {
        reply->abort();
        result.error = QStringLiteral("no answer in time");
        return result;
    }
    // Without an HTTP status the attribute is an invalid variant and toInt() gives 0. A 404
    // therefore keeps status 404 with its body and an empty error, while a refused connection
    // gives 0 and the error text.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    if (result.status == 0) {
        result.error = reply->errorString();
    }
    reply->deleteLater();
    return result;
}

}  // namespace qv::test
