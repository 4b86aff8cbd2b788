// The sync side of the real-time server: conversation lists (complete and
// incremental), message history by seq, read points, and the random socket
// drops that tests use to break a catch-up at arbitrary points.

#include <QDateTime>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

#include "account_store.h"
#include "moment_store.h"
#include "realtime_server.h"
#include "realtime_session.h"
#include "server_values.h"

namespace qv::server {

namespace {

// Milliseconds since the epoch, the unit in which change times are stored and sent as serverTime.
qint64 serverNow() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// An unknown conversation yields an empty member list and so false; value() adds no entry to the
// table.
bool RealtimeServer::isMember(const QString& conversationId, qint64 userId) const {
    return members_.value(conversationId).contains(userId);
}

// A read point only moves forward. With the point at 7, a report of 5 changes nothing, while 9 is
// stored, saved and pushed to the peer. A late or repeated report therefore causes neither a write
// nor an event.
void RealtimeServer::raiseReadPoint(qint64 userId, const QString& conversationId, qint64 seq) {
    qint64& point = readPoints_[userId][conversationId];
    if (seq > point) {
        point = seq;
        // The change time moves too, so that the incremental conversation list picks up the new
        // read mark. Taking the maximum keeps it from going backwards if the clock does.
        updatedAt_[conversationId] = std::max(updatedAt_.value(conversationId, 0), serverNow());
        // Both save calls read the values back from the in-memory tables, so the point and the
        // change time must be set before them.
        saveReadPoint(userId, conversationId);
        saveConversation(conversationId);
        // The peer of a one-to-one conversation shows the read mark, however
        // the point was raised (a read point, a cleared unread count).
        if (!isGroup(conversationId)) {
            for (qint64 member : members_.value(conversationId)) {
                if (member != userId) {
                    pushEvent(member, {{"type", "read_point_updated"},
                                       {"userId", QString::number(userId)},
                                       {"conversationId", conversationId},
                                       {"readSeqId", seq}});
                }
            }
        }
    }
}

// A user who has read nothing gets 0, which lies below the first seq, 1.
qint64 RealtimeServer::readPoint(qint64 userId, const QString& conversationId) const {
    return readPoints_.value(userId).value(conversationId, 0);
}

// Builds the list entry as one user sees it: the unread count and myDeviceReadSeqId are his own,
// while readSeqId is how far the peer has read. The same conversation therefore gives different
// rows to its two sides.
QVariantMap RealtimeServer::conversationRow(qint64 userId, const QString& conversationId) const {
    const QVariantList msgs = messages_.value(conversationId);
    const qint64 maxSeq = seqs_.value(conversationId);
    // The peer is the first member other than the user. It stays 0 when there is none, and then
    // the row has no peerUserId and a readSeqId of 0.
    qint64 peer = 0;
    for (qint64 member : members_.value(conversationId)) {
        if (member != userId) {
            peer = member;
            break;
        }
    }
    const qint64 mine = readPoint(userId, conversationId);
    qint64 unread = 0;
    for (const QVariant& m : msgs) {
        const QVariantMap message = m.toMap();
        // Own messages never count as unread. With a read point of 5 and messages 4 to 8, of which
        // the user sent 7, the count is 2, for 6 and 8.
        if (intOf(message.value("seqId")) > mine && message.value("senderId").toString() != QString::number(userId)) {
            ++unread;
        }
    }
    QVariantMap row{{"conversationId", conversationId},
                    {"id", conversationId},
                    {"type", 0},
                    {"serverMaxSeqId", maxSeq},
                    {"unreadCount", unread},
                    {"myDeviceReadSeqId", mine},
                    {"readSeqId", peer ? readPoint(peer, conversationId) : 0},
                    {"updatedAt", updatedAt_.value(conversationId, 0)}};
    if (peer) {
        row.insert("peerUserId", QString::number(peer));
    }
    // The last element is the newest message, as messages are appended in seq order. An empty
    // conversation has no lastMessage fields at all.
    if (!msgs.isEmpty()) {
        const QVariantMap last = msgs.last().toMap();
        row.insert("lastMessageContent", last.value("content"));
        row.insert("lastMessageContentType", last.value("contentType"));
        row.insert("lastMessageTime", last.value("createdAt"));
    }
    return row;
}

// Collects the user's conversations, most recently changed first. An afterTimestamp of 0 or less
// takes them all, and a limit of 0 or less sets no bound.
QVariantList RealtimeServer::conversationList(qint64 userId, qint64 afterTimestamp, int limit) const {
    QList<QPair<qint64, QString>> picked;
    for (auto it = members_.cbegin(); it != members_.cend(); ++it) {
        if (!it.value().contains(userId)) {
            continue;
        }
        const qint64 changed = updatedAt_.value(it.key(), 0);
        // The comparison is strict: with afterTimestamp 1000, a conversation changed at 1000 is
        // left out and one changed at 1001 is listed.
        if (afterTimestamp > 0 && changed <= afterTimestamp) {
            continue;
        }
        picked.append({changed, it.key()});
    }
    std::sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QVariantList out;
    for (const auto& [changed, id] : picked) {
        // The limit counts the rows put out, not the candidates, because listedRow may give no row
        // for a conversation and such a gap must not shorten the result.
        if (limit > 0 && out.size() >= limit) {
            break;
        }
        if (const auto row = listedRow(userId, id)) {
            out.append(*row);
        }
    }
    return out;
}

// Returns true when the type was handled, which doesn't imply an answer: the two read point
// commands write nothing back to the sender. False leaves the command to other handlers.
bool RealtimeServer::handleSyncCommand(Session* session, const QVariantMap& command) {
    const QString type = command.value("type").toString();
    const qint64 user = session->userId;
    if (type == QLatin1String("v3_query_messages")) {
        const QString conv = command.value("conversationId").toString();
        const qint64 before = intOf(command.value("beforeSeqId"), 0);
        // The page size is held between 1 and 500, so a zero, negative or huge request still gives
        // a bounded page.
        const int maxCount = static_cast<int>(std::clamp<qint64>(intOf(command.value("maxCount"), 30), 1, 500));
        QVariantList picked;
        bool hasMore = false;
        const QVariantList all = messages_.value(conv);
        // What the user cleared is no longer his history.
        const qint64 hidden = settingsOf(user, conv).hiddenBeforeSeq;
        // Walks from the newest message back. Seqs rise along the list, so the first one at or
        // below the hidden point ends the search: everything before it is hidden as well.
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (intOf(it->toMap().value("seqId")) <= hidden) {
                break;
            }
            // Skipped before the page is counted, so that a held back or invisible message neither
            // takes a place in the page nor makes hasMore true.
            if (heldBack_.value(conv).contains(intOf(it->toMap().value("seqId"))) || !visibleTo(it->toMap(), user)) {
                continue;
            }
            // A beforeSeqId of 0 or less asks for the newest page. With visible seqs 1 to 10,
            // beforeSeqId 8 and maxCount 3, the walk takes 7, 6 and 5 and then meets 4, which sets
            // hasMore. Prepending gives the page in ascending order: 5, 6, 7.
            if (before <= 0 || intOf(it->toMap().value("seqId")) < before) {
                if (picked.size() == maxCount) {
                    hasMore = true;
                    break;
                }
                picked.prepend(*it);
            }
        }
        write(
            session,
            {{"type", "v3_query_messages_response"}, {"conversationId", conv}, {"data", picked}, {"hasMore", hasMore}});
        return true;
    }
    if (type == QLatin1String("v3_sync")) {
        const QString conv = command.value("conversationId").toString();
        // Catching up never starts below the user's hidden point: with afterSeqId 3 and a hidden
        // point of 10, the first message that can be sent is 11.
        const qint64 after = std::max(intOf(command.value("afterSeqId"), 0), settingsOf(user, conv).hiddenBeforeSeq);
        const int limit = static_cast<int>(std::clamp<qint64>(intOf(command.value("limit"), 200), 1, 500));
        QVariantList picked;
        bool hasMore = false;
        for (const QVariant& m : messages_.value(conv)) {
            if (heldBack_.value(conv).contains(intOf(m.toMap().value("seqId"))) || !visibleTo(m.toMap(), user)) {
                continue;
            }
            if (intOf(m.toMap().value("seqId")) > after) {
                // Only a further visible message beyond a full page sets hasMore, so a page that
                // ends exactly at the last message reports false.
                if (picked.size() == limit) {
                    hasMore = true;
                    break;
                }
                picked.append(m);
            }
        }
        QVariantMap answer{{"type", "sync_response"}, {"conversationId", conv}, {"data", picked}, {"hasMore", hasMore}};
        // The cursor for the next request. As the seq test is strict, sending it back as
        // afterSeqId goes on after the last message of this page without repeating it. An empty
        // page has no cursor.
        if (!picked.isEmpty()) {
            answer.insert("nextAfterSeqId", picked.last().toMap().value("seqId"));
        }
        // Echoed only if the client sent one, so that it can match the answer to its request.
        if (command.contains("requestId")) {
            answer.insert("requestId", command.value("requestId"));
        }
        write(session, answer);
        return true;
    }
    // Both commands share one path. The full list ignores afterTimestamp and is paged by limit and
    // beforeTimestamp; the incremental one ignores those two and returns every changed row at
    // once, with hasMore false.
    if (type == QLatin1String("v3_conversation_list") || type == QLatin1String("v3_conversation_sync")) {
        const bool full = type == QLatin1String("v3_conversation_list");
        const qint64 after = full ? 0 : intOf(command.value("afterTimestamp"), 0);
        const int limit = full ? static_cast<int>(intOf(command.value("limit"), 100)) : 0;
        const qint64 before = full ? intOf(command.value("beforeTimestamp"), 0) : 0;
        // One more than asked tells whether an older page exists.
        QVariantList rows = conversationList(user, after, 0);
        // The stable sort leaves rows with equal last-message times in the order of their last
        // change.
        if (full) {
            // Pages of the full list follow the list's own order, by last
            // message, since their cursor is a last-message time: ordered by
            // the time of any change (a read point), a conversation with an
            // old last message could end a page early and hide the rest.
            std::stable_sort(rows.begin(), rows.end(), [](const QVariant& a, const QVariant& b) {
                return intOf(a.toMap().value("lastMessageTime")) > intOf(b.toMap().value("lastMessageTime"));
            });
        }
        // Keeps rows strictly older than the cursor: with beforeTimestamp 5000, a last message at
        // 4999 stays and one at 5000 goes.
        if (before > 0) {
            QVariantList older;
            for (const QVariant& r : rows) {
                if (intOf(r.toMap().value("lastMessageTime")) < before) older.append(r);
            }
            rows = older;
        }
        // The rows were fetched without a limit, so their number decides: 130 rows with a limit of
        // 100 give the first 100 and hasMore true. A limit of 0 returns all of them.
        const bool more = limit > 0 && rows.size() > limit;
        if (more) rows = rows.mid(0, limit);
        write(session, {{"type", full ? "v3_conversation_list_response" : "v3_conversation_sync_response"},
                        {"data", rows},
                        {"hasMore", more},
                        {"serverTime", serverNow()}});
        return true;
    }
    if (type == QLatin1String("update_read_point")) {
        const QString conv = command.value("conversationId").toString();
        const qint64 seq = intOf(command.value("seqId"));
        // A missing conversation id or a seq that isn't positive is ignored without an error,
        // since this command has no answer.
        if (!conv.isEmpty() && seq > 0) {
            raiseReadPoint(user, conv, seq);
        }
        return true;
    }
    // Each point is checked and raised on its own, so an unusable entry doesn't stop the ones
    // after it.
    if (type == QLatin1String("batch_update_read_points")) {
        for (const QVariant& p : command.value("points").toList()) {
            const QVariantMap point = p.toMap();
            const QString conv = point.value("conversationId").toString();
            const qint64 seq = intOf(point.value("seqId"));
            if (!conv.isEmpty() && seq > 0) {
                raiseReadPoint(user, conv, seq);
            }
        }
        return true;
    }
    if (type == QLatin1String("getUserInfo")) {
        // The account as stored now, so that a profile edit shows at once.
        const std::optional<UserRecord> record = accounts_.userById(user);
        // Without a stored record the answer still carries the user's id. Profile fields are
        // merged in afterwards and replace entries of the same name.
        QVariantMap info = record ? record->toJson().toVariantMap() : QVariantMap{{"id", QString::number(user)}};
        info.insert(MomentStore::profileFields(accounts_.database(), user).toVariantMap());
        write(session, {{"type", "userInfo"}, {"data", info}});
        return true;
    }
    return false;
}

// Arms random drops for one user and turns the counted mode off, as maybeDrop prefers counting
// whenever dropEvery_ is positive. The same seed gives the same series of rolls, so a failing run
// can be repeated.
void RealtimeServer::setRandomDrops(qint64 userId, double chance, int maxDrops, quint32 seed) {
    dropUser_ = userId;
    dropChance_ = chance;
    dropsLeft_ = maxDrops;
    dropRandom_.seed(seed);
    dropEvery_ = 0;
}

// Arms counted drops. With frames 3 and maxDrops 2, the third and the sixth eligible call of
// maybeDrop cut the connection, and later ones pass. The count belongs to the user, not to one
// socket, so it carries on across a reconnect.
void RealtimeServer::setDropEvery(qint64 userId, int frames, int maxDrops) {
    dropUser_ = userId;
    dropEvery_ = frames;
    dropsLeft_ = maxDrops;
    framesSinceDrop_ = 0;
}

// Returns true if it cut the connection, after which the caller must not use the socket any more.
// The list is searched by pointer first, so a session already taken off it is turned away before
// its fields are read. Calls for other users or before login advance neither the counter nor the
// random series.
bool RealtimeServer::maybeDrop(Session* session) {
    if (!sessions_.contains(session) || dropsLeft_ <= 0 || !session->authenticated || session->userId != dropUser_) {
        return false;
    }
    if (dropEvery_ > 0) {
        if (++framesSinceDrop_ < dropEvery_) {
            return false;
        }
        framesSinceDrop_ = 0;
    } else {
        // The roll lies in [0, 1), so a chance of 0 lets every call pass and a chance of 1 drops
        // on each one until the allowance is used up.
        std::uniform_real_distribution<double> roll(0.0, 1.0);
        if (roll(dropRandom_) >= dropChance_) {
            return false;
        }
    }
    --dropsLeft_;
    ++dropsDone_;
    // Taken off the list before abort(), which can emit its signals at once; code run by them then
    // no longer finds the session there. deleteLater() keeps the socket object alive until control
    // is back in the event loop, as this may run inside one of its own signals.
    sessions_.removeOne(session);
    QWebSocket* socket = session->socket;
    socket->abort();
    socket->deleteLater();
    retire(session);  // the caller may still look at the session
    return true;
}

void RealtimeServer::dropUser(qint64 userId) {
    // Iterates over a copy because abort() can run disconnect handling at once, and that may
    // change sessions_. Unlike maybeDrop, this uses up none of the drop allowance.
    const QList<Session*> all = sessions_;
    for (Session* s : all) {
        if (s->userId == userId) {
            s->socket->abort();
        }
    }
}

QVariantMap RealtimeServer::appendMessage(const QString& conversationId, qint64 senderId, const QString& content,
                                          const QString& clientMessageId, int contentType) {
    // The fallback client id is built before storeNewMessage advances the counter: with
    // nextMessageId_ at 10, the message gets id "srv-10" and client id "seed-11", so the two
    // numbers don't match. Nothing is pushed to sockets here.
    const QVariantMap message = storeNewMessage(
        conversationId, senderId,
        {{"content", content},
         {"contentType", contentType},
         {"clientMessageId",
          clientMessageId.isEmpty() ? QStringLiteral("seed-%1").arg(nextMessageId_ + 1) : clientMessageId}});
    // storeNewMessage saves the message but not the conversation's change time. It has to be set
    // before saveConversation, which writes the value it finds in the table.
    updatedAt_[conversationId] = message.value("createdAt").toLongLong();
    saveConversation(conversationId);
    return message;
}

QList<QVariantMap> RealtimeServer::framesOfConnection(int connection) const {
    QList<QVariantMap> out;
    for (const RealtimeFrame& f : frames_) {
        if (f.connection == connection) {
            out.append(f.event);
        }
    }
    return out;
}

// Connections come in the order of authOrder_, so a user who reconnected has several entries.
QList<int> RealtimeServer::connectionsOf(qint64 userId) const {
    QList<int> out;
    for (int c : authOrder_) {
        if (connectionUsers_.value(c) == userId) {
            out.append(c);
        }
    }
    return out;
}

}  // namespace qv::server
