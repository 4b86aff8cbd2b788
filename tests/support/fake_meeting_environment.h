#pragma once

// Fakes of what the meeting's room and services work through: the engine
// the test hands, the lines printed, the frames sent; each answers what the
// test sets.

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "features/meetings/meeting_environment.h"
#include "support/copied.h"

namespace qv::test {

// The engine the test hands (none when null); the camera preference and a
// call holding the engine as the test sets them.
struct FakeMeetingRoomDevices : meetings::MeetingRoomDevices {
    explicit FakeMeetingRoomDevices(platform::RtcEngine* engine = nullptr) : rtc(engine) {}

    platform::RtcEngine* rtc;
    bool autoOpen = false;
    bool callActive = false;
    int cameras = 0;
    meetings::BeautySettings beauty;
    int attached = 0;
    int disposed = 0;

    platform::RtcEngine* engine() override { return rtc; }
    QCoro::Task<void> attachDevices(platform::RtcEngine*) override {
        ++attached;
        co_return;
    }
    void disposeDevices() override { ++disposed; }
    QCoro::Task<bool> autoOpenCamera() override { co_return autoOpen; }
    QCoro::Task<meetings::BeautySettings> savedBeauty() override { co_return test::copied(beauty); }
    int cameraCount() override { return cameras; }
    bool callHoldsEngine() override { return callActive; }
};

struct FakeMeetingConsole : meetings::MeetingConsole {
    QStringList printed;
    void print(const QString& line) override { printed << line; }
};

// Keeps the frames sent while connected; the own id is the test's. A test
// that routes frames to a server of its own sets onSend (its answer is
// whether the frame left).
struct FakeMeetingSignalling : meetings::MeetingSignalling {
    bool connected = true;
    QString myUserId = QStringLiteral("1");
    QList<QVariantMap> sent;
    std::function<bool(const QVariantMap&)> onSend;

    bool send(const QVariantMap& frame) override {
        if (!connected) return false;
        sent.append(frame);
        return onSend ? onSend(frame) : true;
    }
    QCoro::Task<QString> ownUserId() override { co_return QString(myUserId); }
};

// Counts the room pages pushed and popped (a navigator is always there);
// the floating window shows while the test lets it; keeps the toasts' texts.
struct FakeMeetingWindows : meetings::MeetingWindows {
    bool overlayAvailable = true;
    int pushes = 0;
    int pops = 0;
    int overlaysRemoved = 0;
    QStringList toasts;

    bool pushPage() override {
        ++pushes;
        return true;
    }
    void popPage() override { ++pops; }
    bool showOverlay() override { return overlayAvailable; }
    void removeOverlay() override { ++overlaysRemoved; }
    void toast(const QString& text, meetings::MeetingToast) override { toasts.append(text); }
};

struct FakeMeetingAccount : meetings::MeetingAccount {
    bool operatorAccount = false;
    bool isOperator() override { return operatorAccount; }
};

// The preferences the test stores.
struct FakeMeetingPreferences : meetings::MeetingPreferences {
    QHash<QString, QString> values;
    QString value(const QString& key) override { return values.value(key); }
};

}  // namespace qv::test
