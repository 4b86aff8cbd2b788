/*
 * Connects a chat panel to the shared chat service: open and close tell the service whether the
 * panel is showing, and submit sends text under the current meeting id. The own user id arrives
 * later, through the task that open starts.
 */
#include "features/meetings/meeting_chat_panel_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "features/meetings/meeting_chat_service.h"
#include "features/meetings/meeting_frame_channel.h"

namespace qv::meetings {

MeetingChatPanelState::MeetingChatPanelState(MeetingChatService* service, MeetingFrameChannel* channel, QObject* parent)
    : QObject(parent),
      service_(service ? service : &MeetingChatService::instance()),
      channel_(channel ? channel : &MeetingFrameChannel::instance()) {}

// Covers a panel destroyed while open; otherwise the service would go on treating it as open.
MeetingChatPanelState::~MeetingChatPanelState() { close(); }

void MeetingChatPanelState::setMeetingId(const QString& id) {
    if (meetingId_ == id) return;
    meetingId_ = id;
    Q_EMIT meetingIdChanged();
}

void MeetingChatPanelState::open() {
    opened_ = true;
    service_->setPanelOpen(true);
    spawn(loadMyUserId(), QStringLiteral("meeting chat panel user id"));
}

void MeetingChatPanelState::close() {
    // Makes a second close harmless, and a panel that was never opened leaves the service's flag
    // alone.
    if (!opened_) return;
    opened_ = false;
    service_->setPanelOpen(false);
}

QCoro::Task<void> MeetingChatPanelState::loadMyUserId() {
    QPointer<MeetingChatPanelState> self(this);
    auto reading = channel_->ownUserId();
    const std::optional<QString> own = co_await std::move(reading);
    // The panel may be gone by the time the id arrives.
    if (!self) co_return;
    myUserId_ = own;
    Q_EMIT myUserIdChanged();
}

bool MeetingChatPanelState::submit(const QString& text) { return service_->send(meetingId_, text); }

}  // namespace qv::meetings
