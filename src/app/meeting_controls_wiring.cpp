#include "app/meeting_controls_wiring.h"

#include "app/room_wiring.h"
#include "core/sdk/preferences_store.h"
#include "features/meetings/link_mic_controller.h"
#include "features/meetings/meeting_event_feed.h"
#include "features/meetings/meeting_mute_control.h"
#include "im/ws/ws_client.h"

namespace qv::app {
namespace {

// Only an open, authenticated socket takes a frame; the controls log what
// could not leave.
bool meetingControlsSend(const QVariantMap& frame) {
    WsClient& ws = WsClient::instance();
    if (!ws.isAuthenticated() || ws.status() != WsStatus::connected) return false;
    ws.sendMap(frame);
    return true;
}

}  // namespace

void wireMeetingControls() {
    meetings::MeetingEventFeed& feed = meetings::MeetingEventFeed::instance();
    QObject::connect(&WsClient::instance(), &WsClient::otherEvent, &feed, &meetings::MeetingEventFeed::deliver);

    meetings::MeetingMuteControl::Hooks mute;
    mute.ownUserId = [] { return restoreOwnUserId(QStringLiteral("[MeetingMuteControl]")); };
    mute.sendFrame = meetingControlsSend;
    meetings::MeetingMuteControl::instance().setHooks(std::move(mute));

    meetings::LinkMicController::Hooks linkMic;
    linkMic.ownUserId = [] { return restoreOwnUserId(QStringLiteral("[LinkMic]")); };
    linkMic.sendFrame = meetingControlsSend;
    linkMic.preference = [](const QString& key) {
        return PreferencesStore::backend().getString(key).value_or(QString());
    };
    meetings::LinkMicController::instance().setHooks(std::move(linkMic));
}

}  // namespace qv::app
