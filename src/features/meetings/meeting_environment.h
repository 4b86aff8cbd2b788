#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "features/meetings/beauty_settings.h"

namespace qv::platform {
class RtcEngine;
}

namespace qv::meetings {

// The real-time engine a meeting's room is entered on, and what goes with
// it on this device.
class MeetingRoomDevices {
public:
    virtual ~MeetingRoomDevices() = default;
    virtual platform::RtcEngine* engine() = 0;
    // The saved device choices applied to the engine; and given up.
    virtual QCoro::Task<void> attachDevices(platform::RtcEngine* engine) = 0;
    virtual void disposeDevices() = 0;
    // Whether the camera opens on entering (saved choice).
    virtual QCoro::Task<bool> autoOpenCamera() = 0;
    virtual QCoro::Task<BeautySettings> savedBeauty() = 0;
    virtual int cameraCount() = 0;
    // A one-to-one call is outgoing, accepting, connecting or active.
    virtual bool callHoldsEngine() = 0;
};

// Where the room's diagnostic lines go.
class MeetingConsole {
public:
    virtual ~MeetingConsole() = default;
    virtual void print(const QString& line) = 0;
};

// The socket as the meeting's services reach it, and the own id their
// frames are compared with.
class MeetingSignalling {
public:
    virtual ~MeetingSignalling() = default;
    // Hands a frame to the socket; false when it could not leave now.
    virtual bool send(const QVariantMap& frame) = 0;
    // The stored own user id, "" when none.
    virtual QCoro::Task<QString> ownUserId() = 0;
};

enum class MeetingToast { info = 0, success = 1, warning = 2, error = 3 };

// What the meeting shows on the desktop.
class MeetingWindows {
public:
    virtual ~MeetingWindows() = default;
    // Pushes the room page on the root navigator; false without one.
    virtual bool pushPage() = 0;
    // Removes the room page (and what was pushed above it).
    virtual void popPage() = 0;
    // Puts the floating window over every page; false when it could not.
    virtual bool showOverlay() = 0;
    virtual void removeOverlay() = 0;
    virtual void toast(const QString& text, MeetingToast kind) = 0;
};

// The signed-in user as the meeting sees him.
class MeetingAccount {
public:
    virtual ~MeetingAccount() = default;
    // The signed-in user's info says "isOperator" true.
    virtual bool isOperator() = 0;
};

// The preferences a meeting's service reads as they are stored.
class MeetingPreferences {
public:
    virtual ~MeetingPreferences() = default;
    // The stored preference of the key, "" when none.
    virtual QString value(const QString& key) = 0;
};

// The process's preference store; it needs nothing the application makes.
class StoredMeetingPreferences final : public MeetingPreferences {
public:
    QString value(const QString& key) override;
};

// The room as the process has it before the application hands its own, and
// a test's that needs none: the process's engine as it is (no saved device
// choices, the camera and beauty at their defaults, no camera to switch to,
// no call).
class NoMeetingRoomDevices final : public MeetingRoomDevices {
public:
    platform::RtcEngine* engine() override;
    QCoro::Task<void> attachDevices(platform::RtcEngine* engine) override;
    void disposeDevices() override {}
    QCoro::Task<bool> autoOpenCamera() override;
    QCoro::Task<BeautySettings> savedBeauty() override;
    int cameraCount() override { return 0; }
    bool callHoldsEngine() override { return false; }
};

// Before the application hands its console, the lines go to Qt's log.
class QtLogMeetingConsole final : public MeetingConsole {
public:
    void print(const QString& line) override;
};

// Before the application hands its windows, and in a test that shows none:
// no page and no floating window can be shown (so the meeting is not
// minimised), and toasts go nowhere.
class NoMeetingWindows final : public MeetingWindows {
public:
    bool pushPage() override { return false; }
    void popPage() override {}
    bool showOverlay() override { return false; }
    void removeOverlay() override {}
    void toast(const QString&, MeetingToast) override {}
};

// Before the application hands the signed-in user: no operator.
class NoMeetingAccount final : public MeetingAccount {
public:
    bool isOperator() override { return false; }
};

// Before the application hands its socket, and in a test without one:
// nothing leaves, and the own id is the one the preferences store.
class NoMeetingSignalling final : public MeetingSignalling {
public:
    bool send(const QVariantMap&) override { return false; }
    QCoro::Task<QString> ownUserId() override;
};

}  // namespace qv::meetings
