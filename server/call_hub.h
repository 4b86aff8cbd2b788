#pragma once

#include <QHash>
#include <QObject>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qv::server {

class AccountStore;
class RealtimeServer;
class RtcCredentials;

// The one-to-one calls of the local server, which arbitrates them: it
// allocates each call's room, issues each side's credential for it, rings
// every signed-in device of the callee, and tells each side when the other
// accepted, rejected, cancelled or hung up. A callee already in a call is
// answered busy, one with no open socket offline. A party whose last socket
// closes keeps its call for a grace period: the call's signals to it are held
// and written once it signs in again, so a client that reconnects resumes the
// call; a party still away when the period lapses ends its calls. Calls live
// in memory only.
class CallHub {
public:
    // Longer than the longest of a client's own call timers (58 s of
    // ringing; 5 s of accepting and 15 s of connecting), so that a client
    // that lost its socket and comes back decides its call by those timers,
    // not by the hub.
    static constexpr qint64 kAwayGraceMs = 60'000;
    // Runs the callback once after ms; the hub checks on expiry whether the
    // absence it was started for still lasts.
    using GraceScheduler = std::function<void(qint64 ms, std::function<void()> expire)>;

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
    // Replaces the real-time timer of the grace period (tests).
    void setGraceScheduler(GraceScheduler scheduler) { graceScheduler_ = std::move(scheduler); }

private:
    bool handle(qint64 userId, const QVariantMap& command);
    void invite(qint64 userId, const QVariantMap& command);
    void accept(qint64 userId, const QVariantMap& command);
    // Cancel, reject and hang-up: the call is over; the other side is told.
    void finish(qint64 userId, const QVariantMap& command, const QString& toPeer);
    void tellPendingInvitations(qint64 userId);
    // A party with no socket left: its call waits for it (the grace).
    void onUserOffline(qint64 userId);
    // Back within the grace: the held signals are written, in order.
    void onUserBack(qint64 userId);
    // Still away at the end of the grace: its calls end, and the other side
    // hears it as a cancel, an offline callee or a hang-up.
    void endCallsOfAwayUser(qint64 userId);
    // A call signal to a user: written now when a socket is open, held while
    // the user is within the grace, else lost like any frame to nobody.
    void tell(qint64 userId, const QVariantMap& event);
    QVariantMap invitationFor(const Call& call) const;
    // The call the command names by its room, else the user's own.
    Call* callFor(qint64 userId, const QVariantMap& command);

    AccountStore& accounts_;
    RealtimeServer& realtime_;
    const RtcCredentials& credentials_;
    QHash<quint32, Call> calls_;
    quint32 nextRoom_ = 81001;
    struct Absence {
        quint64 generation = 0;
        QList<QVariantMap> held;
    };
    QHash<qint64, Absence> away_;
    quint64 absenceGeneration_ = 0;
    GraceScheduler graceScheduler_;
    QObject timerContext_;  // the default grace timers die with the hub
    QMetaObject::Connection offline_;
    QMetaObject::Connection back_;
};

}  // namespace qv::server
