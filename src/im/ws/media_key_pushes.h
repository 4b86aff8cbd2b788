#pragma once

#include <QMetaObject>
#include <QObject>
#include <QVariantMap>
#include <functional>

#include "im/ws/ws_client.h"

namespace qv {

// The key sets of "media_keys_push" events, for the media key service only
// (key material: never logged).
class MediaKeyPushes {
public:
    virtual ~MediaKeyPushes() = default;
    // Hands each pushed key set to listener for as long as ctx lives.
    virtual QMetaObject::Connection subscribe(QObject* ctx, std::function<void(QVariantMap)> listener) = 0;
};

// The pushes of a connection.
class WsMediaKeyPushes final : public MediaKeyPushes {
public:
    explicit WsMediaKeyPushes(WsClient& ws) : ws_(ws) {}

    QMetaObject::Connection subscribe(QObject* ctx, std::function<void(QVariantMap)> listener) override {
        return QObject::connect(&ws_, &WsClient::mediaKeysPush, ctx,
                                [listener](const QVariantMap& data) { listener(data); });
    }

private:
    WsClient& ws_;
};

}  // namespace qv
