/*
 * Joins the meeting session and its media room to the desktop through small adapters, which
 * wireMeetings binds before it connects any signal. The session shows itself as a room page or a
 * floating window; the current one of each sits in a static QPointer shared by the functions that
 * open and close it. Outgoing frames pass through SocketMeetingSignalling, which refuses them
 * while the socket is not ready, and the socket's otherEvent signals come back into the session. A
 * meeting's end goes from the status notifier to the end notices.
 */
#include "app/meeting_wiring.h"
#include "app/room_wiring.h"

#include <QPointer>
#include <QQuickItem>

#include "core/base/debug_console.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "features/calls/call_service.h"
#include "features/devices/av_device_controller.h"
#include "features/devices/qml/device_pages.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_state.h"
#include "features/meetings/qml/beauty_panels.h"
#include "features/meetings/qml/meeting_pages.h"
#include "im/content/content_types.h"
#include "im/content/meeting_end_notices.h"
#include "im/ws/ws_client.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/kit/page_routes.h"

#include "app/page_services_wiring.h"

namespace qv::app {
namespace {

using meetings::MeetingFloating;
using meetings::MeetingMediaRoom;

QPointer<QQuickItem>& meetingPageItem() {
    static QPointer<QQuickItem> item;
    return item;
}

QPointer<QQuickItem>& meetingOverlayItem() {
    static QPointer<QQuickItem> item;
    return item;
}

bool meetingPushPage() {
    auto* page = pushRoomPage(ui::MeetingPages::pageUrl(QStringLiteral("MeetingRoomPage.qml")));
    if (!page) return false;
    meetingPageItem() = page;
    // The QPointer has already cleared when destroyed is emitted, so null means that the current
    // page went, or one that meetingPopPage had taken out. If a newer page fills the slot, the old
    // one's end is ignored; page is compared as an address and never dereferenced.
    QObject::connect(page, &QObject::destroyed, &MeetingFloating::instance(), [page] {
        if (meetingPageItem().isNull() || meetingPageItem() == page) MeetingFloating::instance().onPageGone();
    });
    return true;
}

// Empties the slot before popping, so a nested call does not find the same page again.
void meetingPopPage() { popRoomPage(std::exchange(meetingPageItem(), nullptr)); }

void meetingRemoveOverlay() {
    if (QQuickItem* shown = meetingOverlayItem()) {
        meetingOverlayItem() = nullptr;
        // Hidden at once, while deleteLater waits for the event loop so that a handler of the
        // window still running can finish.
        shown->setVisible(false);
        shown->deleteLater();
    }
}

// The old window goes first, so there is at most one; if the new one cannot be created, none is
// left.
bool meetingShowOverlay() {
    meetingRemoveOverlay();
    QQuickItem* window = createFloatingWindow(ui::MeetingPages::pageUrl(QStringLiteral("FloatingMeetingWindow.qml")),
                                              QStringLiteral("[MeetingFloating]"));
    if (!window) return false;
    meetingOverlayItem() = window;
    return true;
}

// Each key is read on its own and falls back to the struct's default: with just a style of 2
// stored, the result has style 2 and the other three defaults.
QCoro::Task<meetings::BeautySettings> meetingSavedBeauty() {
    const PreferencesStore prefs = PreferencesStore::create();
    meetings::BeautySettings s;
    auto style = prefs.getInt(QString::fromLatin1(meetings::BeautySettings::kStyleKey));
    s.style = int((co_await std::move(style)).value_or(s.style));
    auto level = prefs.getInt(QString::fromLatin1(meetings::BeautySettings::kLevelKey));
    s.level = int((co_await std::move(level)).value_or(s.level));
    auto white = prefs.getInt(QString::fromLatin1(meetings::BeautySettings::kWhitenessKey));
    s.whiteness = int((co_await std::move(white)).value_or(s.whiteness));
    auto ruddy = prefs.getInt(QString::fromLatin1(meetings::BeautySettings::kRuddyKey));
    s.ruddy = int((co_await std::move(ruddy)).value_or(s.ruddy));
    co_return s;
}

// The process's engine with the meeting's own device choices, and the call
// service's hold on it.
class MeetingEngineDevices final : public meetings::MeetingRoomDevices {
public:
    platform::RtcEngine* engine() override { return platform::RtcEngine::instance(); }
    QCoro::Task<void> attachDevices(platform::RtcEngine* engine) override { return meetingDevices().attach(engine); }
    void disposeDevices() override { meetingDevices().dispose(); }
    QCoro::Task<bool> autoOpenCamera() override {
        auto reading = meetingDevices().prefs().getAutoOpenCamera();
        co_return co_await std::move(reading);
    }
    QCoro::Task<meetings::BeautySettings> savedBeauty() override { return meetingSavedBeauty(); }
    int cameraCount() override { return int(meetingDevices().cameras().size()); }
    // These four states count as a call using the engine and any other as free, so a new CallState
    // that needs the engine must be listed here.
    bool callHoldsEngine() override {
        using calls::CallState;
        const CallState s = calls::CallService::instance().state();
        return s == CallState::Outgoing || s == CallState::Accepting || s == CallState::Connecting ||
               s == CallState::Active;
    }
};

class DesktopMeetingWindows final : public meetings::MeetingWindows {
public:
    bool pushPage() override { return meetingPushPage(); }
    void popPage() override { meetingPopPage(); }
    bool showOverlay() override { return meetingShowOverlay(); }
    void removeOverlay() override { meetingRemoveOverlay(); }
    void toast(const QString& text, meetings::MeetingToast kind) override {
        // Indexed by the number of the MeetingToast, so the order must match that enum; a value
        // above 3 would read past the array.
        static const ui::AppToast::Type types[] = {ui::AppToast::Info, ui::AppToast::Success, ui::AppToast::Warning,
                                                   ui::AppToast::Error};
        ui::AppToast::instance().show(text, types[int(kind)]);
    }
};

class SignedInMeetingAccount final : public meetings::MeetingAccount {
public:
    // With nobody signed in, or the key absent, the QVariant is invalid and the answer false. So
    // it is for a number 1 or the text "true", since the value must be a real bool.
    bool isOperator() override {
        const auto info = WsClient::instance().currentUserInfo();
        const QVariant v = info ? info->value(QStringLiteral("isOperator")) : QVariant();
        return v.typeId() == QMetaType::Bool && v.toBool();
    }
};

class DebugMeetingConsole final : public meetings::MeetingConsole {
public:
    void print(const QString& line) override { debugConsolePrint(line); }
};

}  // namespace

bool SocketMeetingSignalling::send(const QVariantMap& frame) {
    WsClient& ws = WsClient::instance();
    // False means nothing was handed to the client; true means it was handed over, not that the
    // server has it.
    if (!ws.isConnected() || ws.status() != WsStatus::connected || !ws.isAuthenticated()) return false;
    ws.sendMap(frame);
    return true;
}

QCoro::Task<QString> SocketMeetingSignalling::ownUserId() { return restoreOwnUserId(consoleTag_); }

void wireMeetings() {
    MeetingMediaRoom::instance().bind(std::make_shared<MeetingEngineDevices>(),
                                      std::make_shared<DebugMeetingConsole>());

    MeetingFloating& session = MeetingFloating::instance();
    session.bind(std::make_shared<DesktopMeetingWindows>(),
                 std::make_shared<SocketMeetingSignalling>(QStringLiteral("[MeetingPage]")),
                 std::make_shared<SignedInMeetingAccount>());
    QObject::connect(&WsClient::instance(), &WsClient::otherEvent, &session, &MeetingFloating::handleMeetingEvent);
    QObject::connect(&meetings::MeetingStatusNotifier::instance(), &meetings::MeetingStatusNotifier::meetingEnded,
                     &MeetingEndNotices::instance(), &MeetingEndNotices::announce);
}

}  // namespace qv::app
