#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace qv::server {

class LocalServer;
class MeetingHub;
class RealtimeServer;
class RtcRoomRelay;

// The host's controls inside a meeting on the local server: "mute_control"
// (per-user mutes from the creator only, sent on to every participant with
// the operator named) and "link_mic" (a request reaches the creator; his
// approve, reject and end reach the participant named; a participant
// cancels his request, accepts or declines an invitation and ends his own
// link). Meeting-wide mutes and invitations come only from the control
// routes. Every right is judged here: a command that may not be given is
// answered with an "error" event and changes nothing. In a live meeting
// the room relay lets a member other than the creator publish only while
// he is linked.
class MeetingControlHub {
public:
    MeetingControlHub(MeetingHub& meetings, LocalServer& server, RealtimeServer& realtime, RtcRoomRelay* relay);
    MeetingControlHub(const MeetingControlHub&) = delete;
    MeetingControlHub& operator=(const MeetingControlHub&) = delete;

    // The participant left or was removed; the meeting ended.
    void onLeft(const QString& meetingId, qint64 userId);
    void onEnded(const QString& meetingId);

    // Pushes a meeting-wide "mute_control" of the frame's keys to every
    // participant; false for a meeting that does not run.
    bool pushMeetingWideMute(const QString& meetingId, const QVariantMap& frame);
    // The creator invites a participant on stage; false when he may not.
    bool invite(const QString& meetingId, qint64 userId);
    bool isLinked(const QString& meetingId, qint64 userId) const;
    // A member may publish in the room (rooms of calls and normal meetings always).
    bool mayPublish(quint32 roomId, const QString& userId) const;

private:
    struct Stage {
        QSet<qint64> requests;
        QSet<qint64> invited;
        QSet<qint64> linked;
    };
    bool onMuteControl(qint64 userId, const QVariantMap& command);
    bool onLinkMic(qint64 userId, const QVariantMap& command);
    void refuse(qint64 userId, const QString& type, const QString& message);
    void pushLinkMic(qint64 to, const QString& meetingId, const QString& action, qint64 about);
    void endLink(const QString& meetingId, qint64 target, qint64 creatorId);
    QString nameOf(qint64 userId) const;
    void registerControl();

    MeetingHub& meetings_;
    LocalServer& server_;
    RealtimeServer& realtime_;
    RtcRoomRelay* relay_;
    QHash<QString, Stage> stages_;
};

}  // namespace qv::server
