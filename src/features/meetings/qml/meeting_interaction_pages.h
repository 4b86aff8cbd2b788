#pragma once

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "features/meetings/meeting_chat_panel_state.h"
#include "features/meetings/meeting_chat_service.h"
#include "features/meetings/meeting_emoji_service.h"
#include "features/meetings/meeting_raise_hand_service.h"
#include "features/meetings/network_quality.h"
#include "features/meetings/participants_panel_state.h"

namespace qv::ui {

// What the room's in-room views reach: the chat, the reactions and the
// raised hands of the process, and the room's start of them.
class MeetingInteractions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qv::meetings::MeetingChatService* chat READ chat CONSTANT)
    Q_PROPERTY(qv::meetings::MeetingEmojiService* emoji READ emoji CONSTANT)
    Q_PROPERTY(qv::meetings::MeetingRaiseHandService* raiseHand READ raiseHand CONSTANT)
public:
    using QObject::QObject;
    static meetings::MeetingChatService* chat() { return &meetings::MeetingChatService::instance(); }
    static meetings::MeetingEmojiService* emoji() { return &meetings::MeetingEmojiService::instance(); }
    static meetings::MeetingRaiseHandService* raiseHand() { return &meetings::MeetingRaiseHandService::instance(); }

    // The room page's start-up with a current meeting.
    Q_INVOKABLE void startRoom(const QString& meetingId) const;
    // {bars, colour, name, down} of a quality value.
    Q_INVOKABLE QVariantMap qualityLook(int quality) const;
};

struct MeetingChatServiceForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingChatService)
    QML_NAMED_ELEMENT(MeetingChatService)
    QML_UNCREATABLE("the process's meeting chat")
};
struct MeetingChatMessageModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingChatMessageModel)
    QML_NAMED_ELEMENT(MeetingChatMessageModel)
    QML_UNCREATABLE("the chat service's rows")
};
struct MeetingChatPanelStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingChatPanelState)
    QML_NAMED_ELEMENT(MeetingChatPanelState)
};
struct MeetingEmojiServiceForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingEmojiService)
    QML_NAMED_ELEMENT(MeetingEmojiService)
    QML_UNCREATABLE("the process's meeting reactions")
};
struct ReactionOverlayStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::ReactionOverlayState)
    QML_NAMED_ELEMENT(ReactionOverlayState)
};
struct MeetingRaiseHandServiceForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingRaiseHandService)
    QML_NAMED_ELEMENT(MeetingRaiseHandService)
    QML_UNCREATABLE("the process's raised hands")
};
struct ParticipantsPanelStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::ParticipantsPanelState)
    QML_NAMED_ELEMENT(ParticipantsPanelState)
};
struct NetworkQualityBannerStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::NetworkQualityBannerState)
    QML_NAMED_ELEMENT(NetworkQualityBannerState)
};

}  // namespace qv::ui
