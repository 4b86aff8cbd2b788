#include "features/meetings/qml/meeting_controls_types.h"

#include "features/meetings/meeting_state.h"

namespace qv::ui {

MeetingControls::MeetingControls(QObject* parent) : QObject(parent) {
    connect(&meetings::MeetingState::instance(), &meetings::MeetingState::currentMeetingChanged, this,
            &MeetingControls::isCreatorChanged);
}

meetings::MeetingRoomControls* MeetingControls::controls() {
    // The tiles' actions need no page: one for the process.
    static auto* shared = new meetings::MeetingRoomControls();
    return shared;
}

}  // namespace qv::ui
