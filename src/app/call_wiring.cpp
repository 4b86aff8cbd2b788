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
#include "ui/seams/person_calls.h"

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

}  // namespace

void wireCalls() {
    calls::CallServiceDeps deps;
    deps.send = [](const QVariantMap& frame) { WsClient::instance().sendMap(frame); };
    deps.isAuthenticated = [] { return WsClient::instance().isAuthenticated(); };
    deps.isConnected = [] {
        WsClient& ws = WsClient::instance();
        return ws.isConnected() && ws.status() == WsStatus::connected;
    };
    deps.forceReconnect = [] { WsClient::instance().forceReconnectNow(); };
    deps.restoreUserId = [] { return restoreOwnUserId(QStringLiteral("[CallService]")); };
    deps.deviceId = [] { return DeviceId::get(); };
    deps.lookupPeerConversation = [](QString peer) { return callPeerConversation(std::move(peer)); };
    deps.saveCallRecord = [](QVariantMap record) { return callSaveRecord(std::move(record)); };
    deps.pushPage = [] { return callPushPage(); };
    deps.closePage = [] { callClosePage(); };
    deps.showFloating = [](bool visible) { return callShowFloating(visible); };
    deps.wakeLock = [](bool on) {
        platform::ScreenWakeLock& lock = platform::Platform::instance().screenWakeLock();
        if (on) {
            lock.hold("通话中");
        } else {
            lock.release();
        }
    };
    deps.print = [](const QString& line) { debugConsolePrint(line); };
    deps.media.attachDevices = [](platform::RtcEngine* engine) { return callDevices().attach(engine); };
    deps.media.disposeDevices = [] { callDevices().dispose(); };
    deps.media.autoOpenCamera = []() -> QCoro::Task<bool> {
        auto reading = callDevices().prefs().getAutoOpenCamera();
        co_return co_await std::move(reading);
    };
    deps.media.cameraCount = [] { return int(callDevices().cameras().size()); };
    deps.media.print = deps.print;
    calls::CallService& service = calls::CallService::instance();
    service.setDeps(std::move(deps));

    WsClient& ws = WsClient::instance();
    QObject::connect(&ws, &WsClient::callEvent, &service, &calls::CallService::onCallEvent);
    QObject::connect(&ws, &WsClient::authSuccessSignal, &service, &calls::CallService::onAuthSuccess);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &service, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) calls::CallService::instance().onAppResumed();
    });
    // A profile's "音视频通话" and a contact's "拨打电话" ring the same way.
    ui::setPersonCallStarter([](const QString& userId, int callType, const QString& name, const QString& avatar) {
        calls::CallService::instance().startCall(userId, callType, name, avatar);
    });
}

QCoro::Task<void> attachCallService() {
    calls::CallService::instance().attach();
    co_return;
}

}  // namespace qv::app
