#include "app/call_wiring.h"
#include "app/room_wiring.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>

#include "core/base/debug_console.h"
#include "core/sdk/device_identity.h"
#include "data/db/im_database.h"
#include "features/calls/call_service.h"
#include "features/calls/qml/call_pages.h"
#include "features/devices/av_device_controller.h"
#include "features/devices/qml/device_pages.h"
#include "im/ws/ws_client.h"
#include "platform/platform.h"
#include "ui/chat_page/chat_call_start.h"

#include "app/page_services_wiring.h"

namespace qv::app {
namespace {

QPointer<QQuickItem>& callPageItem() {
    static QPointer<QQuickItem> item;
    return item;
}

QPointer<QQuickItem>& callFloatingItem() {
    static QPointer<QQuickItem> item;
    return item;
}

// The stored one-to-one row of the peer, so that the record lands in that
// conversation and not in a second one under the peer's user id.
QCoro::Task<std::optional<QVariantMap>> callPeerConversation(QString peerId) {
    auto finding = ImDatabase::instance().conversations().getConversationByPeer(peerId);
    co_return co_await std::move(finding);
}

// The record's row, then the same event a server update gives, so that the
// list and an open chat pick it up.
QCoro::Task<void> callSaveRecord(QVariantMap record) {
    auto merging = ImDatabase::instance().conversations().mergeConversationList(QVariantList{record});
    co_await std::move(merging);
    Q_EMIT WsClient::instance().messageEvent({{"type", "conversation_updated"}, {"data", record}});
}

bool callPushPage() {
    auto* page = pushRoomPage(ui::CallPages::callPageUrl());
    if (!page) return false;
    callPageItem() = page;
    QObject::connect(page, &QObject::destroyed, &calls::CallService::instance(), [page] {
        // Popped by the navigator itself, or closed by the service.
        if (callPageItem().isNull() || callPageItem() == page) calls::CallService::instance().onPageGone();
    });
    return true;
}

void callClosePage() { popRoomPage(std::exchange(callPageItem(), nullptr)); }

bool callShowFloating(bool visible) {
    if (QQuickItem* shown = callFloatingItem()) {
        if (visible) return true;
        callFloatingItem() = nullptr;
        shown->deleteLater();
    }
    if (!visible) return false;
    QQuickItem* bar = createFloatingWindow(ui::CallPages::floatingWindowUrl(), QStringLiteral("[CallService]"));
    if (!bar) return false;
    callFloatingItem() = bar;
    return true;
}

// The process's socket, the own ids its frames carry.
class SocketCallSignalling final : public calls::CallSignalling {
public:
    void send(const QVariantMap& frame) override { WsClient::instance().sendMap(frame); }
    bool isAuthenticated() override { return WsClient::instance().isAuthenticated(); }
    bool isConnected() override {
        WsClient& ws = WsClient::instance();
        return ws.isConnected() && ws.status() == WsStatus::connected;
    }
    void forceReconnect() override { WsClient::instance().forceReconnectNow(); }
    QCoro::Task<QString> restoreUserId() override { return restoreOwnUserId(QStringLiteral("[CallService]")); }
    QString deviceId() override { return DeviceId::get(); }
};

class StoreCallRecords final : public calls::CallRecordStore {
public:
    QCoro::Task<std::optional<QVariantMap>> lookupPeerConversation(QString peerId) override {
        return callPeerConversation(std::move(peerId));
    }
    QCoro::Task<void> saveCallRecord(QVariantMap record) override { return callSaveRecord(std::move(record)); }
};

// The call page and the floating bar over the root view, and the screen
// kept awake through the platform.
class DesktopCallWindows final : public calls::CallWindows {
public:
    bool pushPage() override { return callPushPage(); }
    void closePage() override { callClosePage(); }
    bool showFloating(bool visible) override { return callShowFloating(visible); }
    void wakeLock(bool on) override {
        platform::ScreenWakeLock& lock = platform::Platform::instance().screenWakeLock();
        if (on) {
            lock.hold("通话中");
        } else {
            lock.release();
        }
    }
};

// The process's engine with the call's own device choices.
class CallRoomDevices final : public calls::CallMediaDevices {
public:
    platform::RtcEngine* engine() override { return platform::RtcEngine::instance(); }
    QCoro::Task<void> attachDevices(platform::RtcEngine* engine) override { return callDevices().attach(engine); }
    void disposeDevices() override { callDevices().dispose(); }
    QCoro::Task<bool> autoOpenCamera() override {
        auto reading = callDevices().prefs().getAutoOpenCamera();
        co_return co_await std::move(reading);
    }
    int cameraCount() override { return int(callDevices().cameras().size()); }
    // The desktop asks no permission for the microphone or the camera.
    QCoro::Task<bool> ensurePermissions() override { co_return true; }
};

class DebugCallConsole final : public calls::CallConsole {
public:
    void print(const QString& line) override { debugConsolePrint(line); }
};

}  // namespace

void wireCalls() {
    calls::CallService& service = calls::CallService::instance();
    service.bind(std::make_shared<SocketCallSignalling>(), std::make_shared<StoreCallRecords>(),
                 std::make_shared<DesktopCallWindows>(), std::make_shared<CallRoomDevices>(),
                 std::make_shared<DebugCallConsole>());

    WsClient& ws = WsClient::instance();
    QObject::connect(&ws, &WsClient::callEvent, &service, &calls::CallService::onCallEvent);
    QObject::connect(&ws, &WsClient::authSuccessSignal, &service, &calls::CallService::onAuthSuccess);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &service, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) calls::CallService::instance().onAppResumed();
    });
}

QCoro::Task<void> attachCallService() {
    calls::CallService::instance().attach();
    co_return;
}

}  // namespace qv::app
