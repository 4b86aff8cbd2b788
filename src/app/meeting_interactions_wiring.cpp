#include "app/meeting_interactions_wiring.h"

#include "app/meeting_wiring.h"
#include "features/meetings/meeting_chat_service.h"
#include "features/meetings/meeting_emoji_service.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_frame_channel.h"
#include "features/meetings/meeting_raise_hand_service.h"
#include "im/ws/ws_client.h"

namespace qv::app {

void wireMeetingInteractions() {
    using namespace meetings;
    MeetingFrameChannel& channel = MeetingFrameChannel::instance();
    // The session's own way out: what the socket cannot take now is lost,
    // as the in-room frames are.
    channel.bind(std::make_shared<SocketMeetingSignalling>(QStringLiteral("[MeetingChat]")));
    // The wiring may run more than once in a process: one subscription.
    QObject::connect(&WsClient::instance(), &WsClient::otherEvent, &channel, &MeetingFrameChannel::deliver,
                     Qt::UniqueConnection);

    MeetingFloating& session = MeetingFloating::instance();
    MeetingChatService::instance().attachTo(session);
    MeetingEmojiService::instance().attachTo(session);
    MeetingRaiseHandService::instance().attachTo(session);
}

}  // namespace qv::app
