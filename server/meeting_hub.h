#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace qv::server {

class LocalServer;
class MeetingControlHub;
class RealtimeServer;
class RtcCredentials;
class RtcRoomRelay;
class MeetingRoomFrames;

// The meetings of the local server: the REST resource under /api/meeting/
// (create, join by id or code with the password refusals "32001" and
// "32002", history per user, details, participants, kick, lock, unlock,
// chat history, end, leave), a room and a credential per join, the end's
// "meeting_ended" to every participant with the room dissolved, the
// "ended_meetings_sync" after each authentication, and "meeting_share",
// which puts an invitation (content type 16) into a conversation. Operators
// may create; demo1 is one. Meetings and the counters of their ids, numbers
// and rooms are kept in the server's database when it is a file: a number
// is never handed out twice, and the history outlives a restart (nobody is
// inside a meeting after one).
class MeetingHub {
public:
    struct Meeting {
        QString id;
        QString code;
        QString title;
        int type = 0;
        qint64 creatorId = 0;
        QString password;  // compared, never logged
        bool locked = false;
        int status = 0;  // 0 running, 1 ended
        qint64 createdAt = 0;
        quint32 roomId = 0;
        QList<qint64> participants;  // in the meeting now
        QSet<qint64> everJoined;
        QSet<QString> sharedTo;  // conversations its invitation went into
    };

    MeetingHub(LocalServer& server, RealtimeServer& realtime, const RtcCredentials& credentials,
               RtcRoomRelay* relay = nullptr);
    ~MeetingHub();
    MeetingHub(const MeetingHub&) = delete;
    MeetingHub& operator=(const MeetingHub&) = delete;

    void setOperator(qint64 userId, bool isOperator);
    const Meeting* meeting(const QString& id) const;
    QList<Meeting> meetings() const { return meetings_.values(); }
    MeetingControlHub& controls() { return *controls_; }

private:
    void registerRoutes();
    // Everyone told of the meeting's end.
    QSet<qint64> concerns(const Meeting& m) const;
    // The kept meetings (meeting_hub_state.cpp): read once, each change
    // written at once.
    void loadState();
    void saveMeeting(const Meeting& m);
    QVariantMap joinAnswer(const Meeting& m, qint64 userId) const;
    QVariantMap historyItem(const Meeting& m) const;
    // Admits the user (refusals as {status, message, code}).
    std::optional<QVariantMap> admit(Meeting& m, qint64 userId, const QString& password);
    void endMeeting(Meeting& m);
    bool share(qint64 userId, const QVariantMap& command);

    LocalServer& server_;
    RealtimeServer& realtime_;
    const RtcCredentials& credentials_;
    RtcRoomRelay* relay_;
    QHash<QString, Meeting> meetings_;
    QList<QString> order_;  // creation order
    int nextId_ = 1;
    quint32 nextRoom_ = 52001;
    std::unique_ptr<MeetingControlHub> controls_;
    std::unique_ptr<MeetingRoomFrames> roomFrames_;
};

}  // namespace qv::server
