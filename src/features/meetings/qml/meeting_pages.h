#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_page_states.h"
#include "features/meetings/meeting_state.h"

#include <QQuickItem>

namespace qv::ui {

class PageServices;

// What the meeting views reach: the session, the meeting's state and its
// media room, the card's state per bubble, the dialogs' checks, and the
// device picker of their engine's page services.
class MeetingPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qv::meetings::MeetingFloating* session READ session CONSTANT)
    Q_PROPERTY(qv::meetings::MeetingState* meetingState READ meetingState CONSTANT)
    Q_PROPERTY(qv::meetings::MeetingMediaRoom* room READ room CONSTANT)

public:
    // Not default-constructible: QML makes the singleton through create().
    explicit MeetingPages(PageServices* services, QObject* parent = nullptr);
    static MeetingPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    static meetings::MeetingFloating* session() { return &meetings::MeetingFloating::instance(); }
    static meetings::MeetingState* meetingState() { return &meetings::MeetingState::instance(); }
    static meetings::MeetingMediaRoom* room() { return &meetings::MeetingMediaRoom::instance(); }

    static QUrl pageUrl(const QString& file);

    // Owned by the card item; reads the content once.
    Q_INVOKABLE qv::meetings::MeetingInvitationCardState* cardState(QObject* card, const QString& content,
                                                                    const QString& senderName) const;
    Q_INVOKABLE QString cardTime(double createdAtMs) const;
    Q_INVOKABLE int gridColumns(qreal width, int tiles) const { return meetings::meetingGridColumns(width, tiles); }
    // {ok, answer, error}
    Q_INVOKABLE QVariantMap checkSetupPassword(bool enabled, const QString& text) const;
    Q_INVOKABLE QVariantMap checkPromptPassword(const QString& text) const;
    Q_INVOKABLE QString duration(int seconds) const { return meetings::formatMeetingDuration(seconds); }

    // The "设备" entry of the room: the device picker (the devices
    // feature's), when the engine has one.
    Q_INVOKABLE bool hasDevicePicker() const;
    Q_INVOKABLE void showDevicePicker(QQuickItem* anchor) const;

private:
    QPointer<PageServices> services_;
};

struct MeetingFloatingForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingFloating)
    QML_NAMED_ELEMENT(MeetingFloating)
    QML_UNCREATABLE("the process's meeting session")
};
struct MeetingStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingState)
    QML_NAMED_ELEMENT(MeetingState)
    QML_UNCREATABLE("the process's meeting state")
};
struct MeetingMediaRoomForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingMediaRoom)
    QML_NAMED_ELEMENT(MeetingMediaRoom)
    QML_UNCREATABLE("the process's meeting media room")
};
struct MeetingLockControllerForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingLockController)
    QML_NAMED_ELEMENT(MeetingLockController)
    QML_UNCREATABLE("one per room page")
};
struct MeetingInvitationCardStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingInvitationCardState)
    QML_NAMED_ELEMENT(MeetingInvitationCardState)
    QML_UNCREATABLE("made by MeetingPages.cardState")
};
struct MeetingLobbyPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingLobbyPageState)
    QML_NAMED_ELEMENT(MeetingLobbyPageState)
};
struct MeetingRoomPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::meetings::MeetingRoomPageState)
    QML_NAMED_ELEMENT(MeetingRoomPageState)
};

}  // namespace qv::ui
