/*
 * Feeds the socket's otherEvent signals to the meeting event feed and gives the mute and link-mic
 * controllers each their own signalling, told apart by log tag.
 */
#include "app/meeting_controls_wiring.h"

#include "app/meeting_wiring.h"
#include "features/meetings/link_mic_controller.h"
#include "features/meetings/meeting_event_feed.h"
#include "features/meetings/meeting_mute_control.h"
#include "im/ws/ws_client.h"

namespace qv::app {

void wireMeetingControls() {
    meetings::MeetingEventFeed& feed = meetings::MeetingEventFeed::instance();
    // Each run adds another connection, so a second run would deliver every event twice.
    QObject::connect(&WsClient::instance(), &WsClient::otherEvent, &feed, &meetings::MeetingEventFeed::deliver);

    // The controls log what could not leave.
    meetings::MeetingMuteControl::instance().bind(
        std::make_shared<SocketMeetingSignalling>(QStringLiteral("[MeetingMuteControl]")));
    meetings::LinkMicController::instance().bind(std::make_shared<SocketMeetingSignalling>(QStringLiteral("[LinkMic]")),
                                                 std::make_shared<meetings::StoredMeetingPreferences>());
}

}  // namespace qv::app
