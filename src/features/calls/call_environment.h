#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::platform {
class RtcEngine;
}

namespace qv::calls {

// The socket as the call sees it, and the own ids its frames carry.
class CallSignalling {
public:
    virtual ~CallSignalling() = default;
    // Dropped while the socket is down.
    virtual void send(const QVariantMap& frame) = 0;
    virtual bool isAuthenticated() = 0;
    // A socket exists and its status is connected.
    virtual bool isConnected() = 0;
    virtual void forceReconnect() = 0;
    // The own user id (preference, else protected storage); empty when none.
    virtual QCoro::Task<QString> restoreUserId() = 0;
    virtual QString deviceId() = 0;
};

// The conversations a call leaves its record in.
class CallRecordStore {
public:
    virtual ~CallRecordStore() = default;
    // The local one-to-one conversation of a peer, when there is one.
    virtual QCoro::Task<std::optional<QVariantMap>> lookupPeerConversation(QString peerId) = 0;
    // Writes the call record row and announces it as conversation_updated.
    virtual QCoro::Task<void> saveCallRecord(QVariantMap record) = 0;
};

// What a call shows on the desktop.
class CallWindows {
public:
    virtual ~CallWindows() = default;
    // The call page on the root navigator: push answers false when there is
    // no navigator; close removes the page pushed last.
    virtual bool pushPage() = 0;
    virtual void closePage() = 0;
    // Shows or removes the floating call bar; answers whether the bar is
    // there after a show.
    virtual bool showFloating(bool visible) = 0;
    // The screen kept awake while the call runs.
    virtual void wakeLock(bool on) = 0;
};

// What the media room uses around the real-time engine, and the
// permission a call asks for before it starts or is accepted.
class CallMediaDevices {
public:
    virtual ~CallMediaDevices() = default;
    virtual platform::RtcEngine* engine() = 0;
    // The saved device choices applied to the engine; and given up.
    virtual QCoro::Task<void> attachDevices(platform::RtcEngine* engine) = 0;
    virtual void disposeDevices() = 0;
    // Whether a video call starts with the camera on (saved choice).
    virtual QCoro::Task<bool> autoOpenCamera() = 0;
    virtual int cameraCount() = 0;
    // Whether the microphone and camera may be used.
    virtual QCoro::Task<bool> ensurePermissions() = 0;
};

// Where the call's diagnostic lines go.
class CallConsole {
public:
    virtual ~CallConsole() = default;
    virtual void print(const QString& line) = 0;
};

// The process's call service before the application hands it its own, and
// a test's that needs none of them: no socket, no store, no window, no
// engine, no console.
class NoCallSignalling final : public CallSignalling {
public:
    void send(const QVariantMap&) override {}
    bool isAuthenticated() override { return false; }
    bool isConnected() override { return false; }
    void forceReconnect() override {}
    QCoro::Task<QString> restoreUserId() override;
    QString deviceId() override { return {}; }
};

class NoCallRecordStore final : public CallRecordStore {
public:
    QCoro::Task<std::optional<QVariantMap>> lookupPeerConversation(QString) override;
    QCoro::Task<void> saveCallRecord(QVariantMap) override;
};

// No page to push; the floating bar counts as shown, so that a minimised
// call is not held up by the missing window.
class NoCallWindows final : public CallWindows {
public:
    bool pushPage() override { return false; }
    void closePage() override {}
    bool showFloating(bool) override { return true; }
    void wakeLock(bool) override {}
};

// No engine, so no room is entered; nothing to ask permission for.
class NoCallMediaDevices final : public CallMediaDevices {
public:
    platform::RtcEngine* engine() override { return nullptr; }
    QCoro::Task<void> attachDevices(platform::RtcEngine*) override;
    void disposeDevices() override {}
    QCoro::Task<bool> autoOpenCamera() override;
    int cameraCount() override { return 0; }
    QCoro::Task<bool> ensurePermissions() override;
};

class NoCallConsole final : public CallConsole {
public:
    void print(const QString&) override {}
};

}  // namespace qv::calls
