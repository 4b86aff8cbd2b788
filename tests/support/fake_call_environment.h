#pragma once

// Fakes of what the call service works through: the frames sent (while
// connected), the records saved, the pages and the floating bar shown, the
// engine handed, the lines printed; each answers what the test sets.

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "core/base/clock.h"
#include "features/calls/call_environment.h"

namespace qv::test {

struct FakeCallSignalling : calls::CallSignalling {
    bool connected = true;
    int reconnects = 0;
    QString myUserId = QStringLiteral("1");
    QString deviceIdValue = QStringLiteral("dev-a");
    QList<QVariantMap> sent;

    void send(const QVariantMap& frame) override {
        if (connected) sent.append(frame);
    }
    bool isAuthenticated() override { return connected; }
    bool isConnected() override { return connected; }
    void forceReconnect() override { ++reconnects; }
    QCoro::Task<QString> restoreUserId() override { co_return QString(myUserId); }
    QString deviceId() override { return deviceIdValue; }
};

// The peer "2" has a stored conversation; every other peer none.
struct FakeCallRecordStore : calls::CallRecordStore {
    QList<QVariantMap> records;

    QCoro::Task<std::optional<QVariantMap>> lookupPeerConversation(QString peer) override {
        if (peer == QLatin1String("2")) co_return QVariantMap{{"id", "p_1_2"}, {"unread_count", 3}};
        co_return std::nullopt;
    }
    QCoro::Task<void> saveCallRecord(QVariantMap record) override {
        records.append(record);
        co_return;
    }
};

struct FakeCallWindows : calls::CallWindows {
    bool navigatorPresent = true;
    bool floatingPossible = true;
    bool floatingVisible = false;
    bool wakeLockHeld = false;
    int pushes = 0;
    int closes = 0;

    bool pushPage() override {
        ++pushes;
        return navigatorPresent;
    }
    void closePage() override { ++closes; }
    bool showFloating(bool visible) override {
        if (visible && !floatingPossible) return false;
        floatingVisible = visible;
        return true;
    }
    void wakeLock(bool on) override { wakeLockHeld = on; }
};

// The engine the test hands; the camera preference read, after
// cameraReadMs on the test's clock when set (the real read is
// asynchronous too), is off.
struct FakeCallMediaDevices : calls::CallMediaDevices {
    explicit FakeCallMediaDevices(platform::RtcEngine* engine) : rtc(engine) {}

    platform::RtcEngine* rtc;
    int cameras = 0;
    qint64 cameraReadMs = 0;

    platform::RtcEngine* engine() override { return rtc; }
    QCoro::Task<void> attachDevices(platform::RtcEngine*) override { co_return; }
    void disposeDevices() override {}
    QCoro::Task<bool> autoOpenCamera() override {
        if (cameraReadMs > 0) co_await Clock::instance().sleep(cameraReadMs);
        co_return false;
    }
    int cameraCount() override { return cameras; }
    QCoro::Task<bool> ensurePermissions() override { co_return true; }
};

struct FakeCallConsole : calls::CallConsole {
    QStringList printed;
    void print(const QString& line) override { printed << line; }
};

}  // namespace qv::test
