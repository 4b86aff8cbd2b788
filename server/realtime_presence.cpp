// Presence on the real-time side: a user is online while one of their
// sockets is authenticated. "presence_query" is answered at once, and a
// change (the first socket in, the last one out) is pushed as the same
// "presence_response" to everyone who shares a conversation with the user
// or has asked about them.

#include "realtime_server.h"
#include "realtime_session.h"
#include "server_values.h"

namespace qv::server {

namespace {

QVariantMap presenceEvent(qint64 userId, bool online) {
    return {{"type", "presence_response"},
            {"data", QVariantMap{{"userId", QString::number(userId)}, {"online", online}}}};
}

}  // namespace

void RealtimeServer::answerPresence(Session* session, const QVariantMap& command) {
    // Ids arrive as texts or numbers; anything else is nobody, and nobody
    // is offline.
    bool ok = false;
    const qint64 target = command.value("targetUserId").toString().trimmed().toLongLong(&ok);
    if (!ok || target <= 0) {
        write(session,
              {{"type", "presence_response"},
               {"data", QVariantMap{{"userId", command.value("targetUserId").toString()}, {"online", false}}}});
        return;
    }
    presenceWatchers_[target].insert(session->userId);
    write(session, presenceEvent(target, isOnline(target)));
}

void RealtimeServer::announcePresence(qint64 userId, bool online) {
    QSet<qint64> told = presenceWatchers_.value(userId);
    for (auto it = members_.cbegin(); it != members_.cend(); ++it) {
        if (it.value().contains(userId)) {
            for (qint64 member : it.value()) told.insert(member);
        }
    }
    told.remove(userId);
    const QVariantMap event = presenceEvent(userId, online);
    for (Session* s : recipients(0)) {
        if (told.contains(s->userId)) {
            write(s, event);
        }
    }
}

}  // namespace qv::server
