#pragma once

#include <QHash>
#include <QObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv::server {

class AccountStore;
class RealtimeServer;
class RtcCredentials;

// The one-to-one calls of the local server, which arbitrates them: it
// allocates each call's room, issues each side's credential for it, rings
// every signed-in device of the callee, and tells each side when the other
// accepted, rejected, cancelled or hung up. A callee already in a call is
// answered busy, one with no open socket offline; a party whose last socket
// closes ends its calls. Calls live in memory only.
class CallHub {
public:
    struct Call {
        quint32 roomId = 0;
        qint64 callerId = 0;
        qint64 calleeId = 0;
        int callType = 0;
        bool accepted = false;
        QString acceptedDeviceId;
        int keepAlives = 0;
    };

    CallHub(AccountStore& accounts, RealtimeServer& realtime, const RtcCredentials& credentials);
    ~CallHub();
    CallHub(const CallHub&) = delete;
    CallHub& operator=(const CallHub&) = delete;

    // The call a user takes part in (ringing or running).
    std::optional<Call> callOf(qint64 userId) const;
    QList<Call> calls() const { return calls_.values(); }

private:
    bool handle(qint64 userId, const QVariantMap& command);
    void invite(qint64 userId, const QVariantMap& command);
    void accept(qint64 userId, const QVariantMap& command);
    // Cancel, reject and hang-up: the call is over; the other side is told.
    void finish(qint64 userId, const QVariantMap& command, const QString& toPeer);
    void tellPendingInvitations(qint64 userId);
    // A party with no socket left: its calls end, and the other side hears
    // it as a cancel, an offline callee or a hang-up.
    void onUserOffline(qint64 userId);
    QVariantMap invitationFor(const Call& call) const;
    // The call the command names by its room, else the user's own.
    Call* callFor(qint64 userId, const QVariantMap& command);

    AccountStore& accounts_;
    RealtimeServer& realtime_;
    const RtcCredentials& credentials_;
    QHash<quint32, Call> calls_;
    quint32 nextRoom_ = 81001;
    QMetaObject::Connection offline_;
};

}  // namespace qv::server
