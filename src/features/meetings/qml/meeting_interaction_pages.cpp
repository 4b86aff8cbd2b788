#include "features/meetings/qml/meeting_interaction_pages.h"

namespace qv::ui {

void MeetingInteractions::startRoom(const QString& meetingId) const {
    if (meetingId.isEmpty()) return;
    chat()->startFor(meetingId);
    emoji()->start();
}

QVariantMap MeetingInteractions::qualityLook(int quality) const {
    const meetings::NetworkQualityLevel level = meetings::networkQualityLevel(quality);
    const meetings::NetworkQualityLook look = meetings::networkQualityLook(level);
    return {{QStringLiteral("bars"), look.bars},
            {QStringLiteral("colour"), meetings::networkQualityColourName(look.colour)},
            {QStringLiteral("name"), look.name},
            {QStringLiteral("down"), level == meetings::NetworkQualityLevel::down}};
}

}  // namespace qv::ui
