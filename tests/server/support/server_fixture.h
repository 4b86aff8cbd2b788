#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <memory>
#include <optional>

#include "local_server.h"
#include "server_control.h"

namespace qv::test {

// A local server in this process on a free port of 127.0.0.1, with the
// control API on and its state in memory unless the options say otherwise.
class ServerFixture {
public:
    static server::ServerOptions defaultOptions();

    explicit ServerFixture(server::ServerOptions options = defaultOptions());
    ~ServerFixture();

    server::LocalServer& server() { return *server_; }
    server::ServerControl& control() { return server_->control(); }
    quint16 port() const { return server_->port(); }
    // origin + path ("/config/cdn.json").
    QString url(const QString& path) const { return server_->origin() + path; }
    // API base + path ("/api/auth/login").
    QString api(const QString& path) const { return server_->apiBaseUrl() + path; }

private:
    std::unique_ptr<server::LocalServer> server_;
};

// A test CA and a server certificate for 127.0.0.1 and localhost signed by
// it, made with the openssl tool in a folder of the test.
struct TestCertificates {
    QString caCertPath;
    QString serverCertPath;
    QString serverKeyPath;
    QSslCertificate ca;

    QSslConfiguration serverConfiguration() const;
    // nullopt, with the tool's output in *error, when generation failed.
    static std::optional<TestCertificates> generate(const QString& dir, QString* error);
};

// A plain blocking HTTP exchange for tests of the server itself (the event
// loop runs meanwhile). status 0 and error set when no answer came.
struct PlainReply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;

    QJsonObject json() const;
    QByteArray header(const QByteArray& name) const;
};
PlainReply plainRequest(const QByteArray& method, const QString& url, const QByteArray& body = {},
                        const QList<QPair<QByteArray, QByteArray>>& headers = {},
                        const QList<QSslCertificate>& trustedCas = {}, int limitMs = 10000);

}  // namespace qv::test
