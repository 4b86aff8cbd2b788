/*
 * Subscribes to a client's event signals on construction and appends each emission to two parallel
 * lists, the signal's label in streams and its argument in payloads, so index i in both describes
 * the same event.
 */
#pragma once

#include <QStringList>
#include <QVariantMap>

#include "im/ws/ws_client.h"

namespace qv::test {

// Records which stream of a client received what, in order.
class StreamRecorder {
public:
    explicit StreamRecorder(WsClient& client) {
        auto on = [this, &client](auto signal, const char* name) {
            // The client is the context object, so the connection lasts as long as the client, not
            // the recorder: the recorder must outlive the client's last signal.
            QObject::connect(&client, signal, &client, [this, name](const auto&... args) {
                streams.append(QString::fromLatin1(name));
                record(args...);
            });
        };
        on(&WsClient::messageEvent, "message");
        on(&WsClient::groupEvent, "group");
        on(&WsClient::groupReadEvent, "groupRead");
        on(&WsClient::groupSettingsEvent, "groupSettings");
        on(&WsClient::walletEvent, "wallet");
        on(&WsClient::sessionEvent, "session");
        on(&WsClient::pinResultEvent, "pinResult");
        on(&WsClient::userInfoEvent, "userInfo");
        on(&WsClient::friendEvent, "friend");
        on(&WsClient::callEvent, "call");
        on(&WsClient::typingEvent, "typing");
        on(&WsClient::presenceEvent, "presence");
        on(&WsClient::momentEvent, "moment");
        on(&WsClient::newDeviceLoginEvent, "newDeviceLogin");
        on(&WsClient::otherEvent, "other");
        on(&WsClient::forceLogoutEvent, "forceLogout");
        on(&WsClient::unconfirmedOnDisconnect, "unconfirmed");
    }
    void clear() {
        streams.clear();
        payloads.clear();
    }
    // Whether an event of this type reached any stream.
    bool received(const QString& type) const {
        for (const QVariant& p : payloads) {
            // A payload that is no map, such as the forceLogout reason string, converts to an
            // empty map and so matches no non-empty type.
            if (p.toMap().value("type").toString() == type) {
                return true;
            }
        }
        return false;
    }
    QStringList streams;
    QVariantList payloads;

private:
    // A signal without arguments still adds an invalid QVariant, which keeps the lists aligned.
    void record() { payloads.append(QVariant()); }
    template <typename T>
    void record(const T& value) {
        payloads.append(QVariant::fromValue(value));
    }
};

}  // namespace qv::test
