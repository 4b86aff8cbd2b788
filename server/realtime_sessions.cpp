// The device sessions of an account over the real-time connection: the list
// with this connection's session marked, and ending one other session or all
// others. An ended session's token stops working and its sockets are told
// ("force_offline") and closed, so that the device returns to its login page.

#include <QDateTime>
#include <QHostAddress>
#include <QWebSocket>

#include "account_store.h"
#include "realtime_server.h"
#include "realtime_session.h"

namespace qv::server {

// One login token can be held by several sockets, so the loop runs through all sessions instead of
// stopping at the first match. Sockets that are connected but not authenticated are passed over
// even if a token is set on them.
void RealtimeServer::endLoginSession(const QString& token) {
    accounts_.deleteSession(token);
    sessionActiveAt_.remove(token);
    for (Session* s : sessions_) {
        if (s->authenticated && s->token == token) {
            // The notice is written before close(), since nothing can be sent to the device once
            // the closing has begun.
            write(s, {{"type", "force_offline"}, {"message", QStringLiteral("您的会话已在其他设备上被终止")}});
            // Cleared before the close so that the session stops matching the authenticated
            // checks, such as the address lookup in the session list, while its socket is still
            // shutting down.
            s->authenticated = false;
            s->socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("session terminated"));
        }
    }
}

// Returns true once the command type is one of the three handled here, even if the answer is an
// error; false means that the type belongs to another handler.
bool RealtimeServer::handleSessionCommand(Session* session, const QVariantMap& command) {
    const QString type = command.value("type").toString();
    if (type == QLatin1String("get_active_sessions")) {
        QVariantList list;
        for (const AccountStore::SessionRecord& record : accounts_.sessionsOf(session->userId)) {
            // The client sees the id derived from the token, not the token itself, and sends that
            // id back in terminate_session. Without a recorded activity time, lastActiveAt falls
            // back to the creation time.
            QVariantMap item{{"id", AccountStore::publicSessionId(record.token)},
                             {"deviceName", record.deviceName},
                             {"platform", record.platform},
                             {"lastActiveAt", sessionActiveAt_.value(record.token, record.createdAt)},
                             {"createdAt", record.createdAt},
                             {"isCurrent", record.token == session->token}};
            // The address comes from the first authenticated socket using this token. A login
            // session with no live socket is still listed, but without an "ip" field.
            for (Session* s : sessions_) {
                if (s->authenticated && s->token == record.token) {
                    item.insert("ip", s->socket->peerAddress().toString());
                    break;
                }
            }
            list.append(item);
        }
        write(session, {{"type", "active_sessions_response"}, {"data", list}});
        return true;
    }
    if (type == QLatin1String("terminate_session")) {
        const QString wanted = command.value("sessionId").toString();
        const qint64 userId = session->userId;
        for (const AccountStore::SessionRecord& record : accounts_.sessionsOf(userId)) {
            // The current session is never ended from here.
            if (record.token != session->token && AccountStore::publicSessionId(record.token) == wanted) {
                endLoginSession(record.token);
                for (Session* s : recipients(userId)) {
                    write(s, {{"type", "session_terminated"}});
                }
                return true;
            }
        }
        // An unknown id, an id of another account and the id of the current session all end here,
        // because the search covers only this user's records and skips the session's own token.
        write(session, {{"type", "error"}, {"message", "session not found"}, {"requestType", type}});
        return true;
    }
    if (type == QLatin1String("terminate_all_other_sessions")) {
        const qint64 userId = session->userId;
        for (const AccountStore::SessionRecord& record : accounts_.sessionsOf(userId)) {
            if (record.token != session->token) {
                endLoginSession(record.token);
            }
        }
        // The confirmation also goes out when there was no other session to end.
        for (Session* s : recipients(userId)) {
            write(s, {{"type", "all_other_sessions_terminated"}});
        }
        return true;
    }
    return false;
}

}  // namespace qv::server
