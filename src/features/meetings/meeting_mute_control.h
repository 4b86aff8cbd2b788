#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/meeting_environment.h"

namespace qv::meetings {

class MeetingEventFeed;
class MeetingMediaRoom;
class MeetingState;

enum class MuteAction { muteAll = 0, unmuteAll = 1, muteUser = 2, unmuteUser = 3 };

// A change of the mutes that concerns the local user; byMe says the
// operator of a meeting-wide action was the local user himself.
struct MuteNotice {
    MuteAction action = MuteAction::muteAll;
    bool byMe = false;
};

// Who is muted in the current meeting, kept from the server's
// "mute_control" frames: the meeting-wide mutes, the local user's own mutes
// (enforced on his microphone, camera and screen share), the users muted
// per user; and the host's per-user commands. The sets change only by the
// server's frames, so a host's button turns when his command came back.
// One per process, reset at every road out of a meeting. UI thread only.
class MeetingMuteControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool myAudioMuted READ myAudioMuted NOTIFY mutesChanged)
    Q_PROPERTY(QStringList audioMutedUsers READ audioMutedUserList NOTIFY audioMutedUsersChanged)
public:
    // Made over NoMeetingSignalling; the application binds its socket.
    static MeetingMuteControl& instance();
    // The host's commands leave and the own id is read through signalling.
    MeetingMuteControl(std::shared_ptr<MeetingSignalling> signalling, MeetingState* state = nullptr,
                       MeetingEventFeed* feed = nullptr, QObject* parent = nullptr);
    explicit MeetingMuteControl(MeetingState* state = nullptr, MeetingEventFeed* feed = nullptr,
                                QObject* parent = nullptr);
    // The process's control is made before the application's wiring runs:
    // the wiring hands it the socket once, as a constructor would.
    void bind(std::shared_ptr<MeetingSignalling> signalling) { signalling_ = std::move(signalling); }

    // Binds the room's media and re-reads the own user id (each room page).
    QCoro::Task<void> attach(MeetingMediaRoom* room);
    // Every inbound event; all but well-formed "mute_control" frames of the
    // current meeting are ignored.
    void onMuteControl(const QVariantMap& event);
    Q_INVOKABLE void sendMuteUser(const QString& meetingId, const QString& targetUserId);
    Q_INVOKABLE void sendUnmuteUser(const QString& meetingId, const QString& targetUserId);
    void reset();

    bool allAudioMuted() const { return all_[0]; }
    bool allTextMuted() const { return all_[1]; }
    bool allCameraMuted() const { return all_[2]; }
    bool allScreenShareMuted() const { return all_[3]; }
    bool myAudioMuted() const { return mine_[0]; }
    bool myTextMuted() const { return mine_[1]; }
    bool myCameraMuted() const { return mine_[2]; }
    bool myScreenShareMuted() const { return mine_[3]; }
    const std::optional<QString>& operatorName() const { return operatorName_; }
    const QSet<QString>& audioMutedUsers() const { return audioMuted_; }
    const QSet<QString>& textMutedUsers() const { return textMuted_; }
    QStringList audioMutedUserList() const;
    Q_INVOKABLE bool isAudioMuted(const QString& userId) const { return audioMuted_.contains(userId); }
    const std::optional<QString>& myUserId() const { return myUserId_; }
    // For tests that know the id without a stored preference.
    void setMyUserId(std::optional<QString> id) { myUserId_ = std::move(id); }

Q_SIGNALS:
    // Delivered queued, after the state changed.
    void notice(qv::meetings::MuteAction action, bool byMe);
    void mutesChanged();
    void audioMutedUsersChanged();

private:
    void emitNotice(MuteAction action, bool byMe);
    void send(const QString& meetingId, const QString& targetUserId, const QString& action);
    void setAudioMuted(QSet<QString> next);
    struct MuteFrame;
    // None: the frame is malformed (logged) or names no action.
    std::optional<MuteFrame> readMuteFrame(const QVariantMap& event) const;
    void applyMuteAll(const MuteFrame& frame);
    void applyMuteUser(const MuteFrame& frame);
    bool isMe(const QString& userId) const { return myUserId_ && !myUserId_->isEmpty() && *myUserId_ == userId; }

    MeetingState* state_;
    std::shared_ptr<MeetingSignalling> signalling_;
    QPointer<MeetingMediaRoom> room_;
    bool all_[4] = {false, false, false, false};
    bool mine_[4] = {false, false, false, false};
    std::optional<QString> operatorName_;
    QSet<QString> audioMuted_;
    QSet<QString> textMuted_;
    std::optional<QString> myUserId_;
};

}  // namespace qv::meetings
