#pragma once

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "features/meetings/link_mic_controller.h"
#include "features/meetings/meeting_mute_control.h"
#include "features/meetings/meeting_room_controls.h"

namespace qv::ui {

// What the room's host controls reach: the mute control and the link-mic
// state of the meeting, the tiles' actions, and whether the user created
// the current meeting.
class MeetingControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qv::meetings::MeetingMuteControl* mute READ mute CONSTANT)
    Q_PROPERTY(qv::meetings::LinkMicController* linkMic READ linkMic CONSTANT)
    Q_PROPERTY(qv::meetings::MeetingRoomControls* controls READ controls CONSTANT)
    Q_PROPERTY(bool isCreator READ isCreator NOTIFY isCreatorChanged)
public:
    explicit MeetingControls(QObject* parent = nullptr);
    static meetings::MeetingMuteControl* mute() { return &meetings::MeetingMuteControl::instance(); }
    static meetings::LinkMicController* linkMic() { return &meetings::LinkMicController::instance(); }
    static meetings::MeetingRoomControls* controls();
    bool isCreator() const { return controls()->isCreator(); }

Q_SIGNALS:
    void isCreatorChanged();
};

struct MeetingRoomControlsForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingRoomControls)
    QML_NAMED_ELEMENT(MeetingRoomControls)
};
struct MeetingMuteControlForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingMuteControl)
    QML_NAMED_ELEMENT(MeetingMuteControl)
    QML_UNCREATABLE("the process's mute control")
};
struct LinkMicControllerForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::LinkMicController)
    QML_NAMED_ELEMENT(LinkMicController)
    QML_UNCREATABLE("the meeting's link-mic state")
};

}  // namespace qv::ui
