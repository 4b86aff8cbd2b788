#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace qv::meetings {

class LinkMicController;
class MeetingFloating;
class MeetingMuteControl;
class MeetingRoomPageState;

// The room page's side of host mute and link-mic: binds the mute control to
// the room, turns its notices and the link-mic moves into the page's
// microphone and toasts while the page is shown, registers both with the
// meeting's reset list, and gives the remote tiles their controls. One per
// room page; the services behind it live on while the meeting is minimised.
class MeetingRoomControls : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::meetings::MeetingRoomPageState* pageState READ pageState WRITE setPageState NOTIFY pageStateChanged)
    Q_PROPERTY(qv::meetings::MeetingMuteControl* mute READ mute CONSTANT)
    Q_PROPERTY(qv::meetings::LinkMicController* linkMic READ linkMic CONSTANT)
public:
    explicit MeetingRoomControls(MeetingFloating* session = nullptr, MeetingMuteControl* mute = nullptr,
                                 LinkMicController* linkMic = nullptr, QObject* parent = nullptr);

    MeetingRoomPageState* pageState() const;
    void setPageState(MeetingRoomPageState* page);
    MeetingMuteControl* mute() const { return mute_; }
    LinkMicController* linkMic() const { return linkMic_; }

    // The page's start-up.
    Q_INVOKABLE void start();
    // A tile's actions for the member, in the sheet's order: [{label, name,
    // destructive}]; the host's mute only for the meeting's creator.
    Q_INVOKABLE QVariantList tileActions(const QString& userId) const;
    Q_INVOKABLE void runTileAction(const QString& userId, const QString& name);
    // The host's mute of the member, as a command to the server.
    Q_INVOKABLE void toggleHostMute(const QString& userId);
    // Silences the member on this device only, or lets him be heard again.
    Q_INVOKABLE void toggleSilence(const QString& userId);
    Q_INVOKABLE bool isCreator() const;
    // The "连麦" entry: false (nothing opens) without a current meeting.
    Q_INVOKABLE bool mayOpenLinkMic() const;

private:
    void onNotice(int action, bool byMe);
    void onLinkMicStatus(int status);

    MeetingFloating* session_;
    MeetingMuteControl* mute_;
    LinkMicController* linkMic_;
    QPointer<MeetingRoomPageState> page_;
    bool started_ = false;

Q_SIGNALS:
    void pageStateChanged();
};

}  // namespace qv::meetings
