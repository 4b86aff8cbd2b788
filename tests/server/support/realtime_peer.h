#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QVariantMap>
#include <QWebSocket>

#include "support/test_support.h"

namespace qv::test {

// A JSON-framed socket of the real-time side signed in with a token (as the
// device given), and the events it received.
class RealtimePeer {
public:
    RealtimePeer(const QString& url, const QString& token, const QString& deviceId = QStringLiteral("dev-1")) {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            events_.append(QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap());
        });
        socket_.open(QUrl(url));
        authenticated = waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; });
        send({{"type", "auth"},
              {"token", token},
              {"deviceName", "test"},
              {"platform", "linux"},
              {"deviceId", deviceId},
              {"clientVersion", "1.0.0"},
              {"hotpatchTag", "none"},
              {"supportsBatch", true},
              {"protocolVersion", 3},
              {"clientCapabilities", QVariantMap{}},
              {"protocol", "json"}});
        authenticated = authenticated && !next("auth_success").isEmpty();
    }
    void send(const QVariantMap& command) {
        socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(command)).toJson()));
    }
    // The first event of the type not taken yet; empty when none came
    // within the limit.
    QVariantMap next(const QString& type, int limitMs = 10000) {
        QVariantMap found;
        waitUntil(
            [&] {
                for (qsizetype i = 0; i < events_.size(); ++i) {
                    if (events_[i].value("type").toString() == type) {
                        found = events_.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            limitMs);
        return found;
    }
    // The types received and not taken yet, in order.
    QStringList pendingTypes() const {
        QStringList out;
        for (const auto& e : events_) out << e.value("type").toString();
        return out;
    }

    bool authenticated = false;

private:
    QWebSocket socket_;
    QList<QVariantMap> events_;
};

}  // namespace qv::test
