/*
 * Runs the WebSocket side of the server: it accepts sockets, authenticates them, decodes their
 * frames and sends each command to its handler. A frame goes from onText or onBinary through the
 * freeze check to handleAuth or handleCommand, and answers go back through write, which picks the
 * framing of the session. A session counts as a recipient only after handleAuth has marked it
 * authenticated. Switches for freezing, holding, refusing, delaying and dropping sit along this
 * path, and the frames received are recorded. Held frames refer to a connection number and not to
 * a session, because the session may be gone when they are released.
 */
#include "realtime_server.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <utility>

#include "account_store.h"
#include "group_directory.h"
#include "realtime_session.h"
#include "protocol/json_event_decoder.h"
#include "protocol/ws_envelope_codec.h"
#include "server_values.h"

namespace qv::server {

namespace {

constexpr const char* kNodeId = "local-node-1";

QByteArray compactJson(const QVariantMap& map) {
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// The reason an authentication frame is refused, or empty when its fields
// are all there with their kinds.
QString authFrameProblem(const QVariantMap& frame) {
    if (frame.value("type").toString() != QLatin1String("auth")) {
        return QStringLiteral("first frame is not auth");
    }
    for (const char* key :
         {"token", "deviceName", "platform", "deviceId", "clientVersion", "hotpatchTag", "protocol"}) {
        // Numbers aren't converted here: a deviceId sent as 5 is refused just like a missing or an
        // empty one.
        if (!isText(frame.value(key)) || frame.value(key).toString().isEmpty()) {
            return QStringLiteral("auth frame field missing: ") + QLatin1String(key);
        }
    }
    // Only the kind is checked, so false is as good as true; the text "true" or the number 1 is
    // refused.
    if (frame.value("supportsBatch").typeId() != QMetaType::Bool) {
        return QStringLiteral("auth frame field missing: supportsBatch");
    }
    if (frame.value("protocolVersion").toInt() != 3) {
        return QStringLiteral("unsupported protocolVersion");
    }
    // An empty object is enough; its content isn't looked at.
    if (frame.value("clientCapabilities").typeId() != QMetaType::QVariantMap) {
        return QStringLiteral("auth frame field missing: clientCapabilities");
    }
    return {};
}

}  // namespace

RealtimeServer::RealtimeServer(AccountStore& accounts, QObject* parent)
    : QObject(parent),
      accounts_(accounts),
      db_(accounts.database()),
      server_(
          std::make_unique<QWebSocketServer>(QStringLiteral("quorvane-realtime"), QWebSocketServer::NonSecureMode)) {
    groups_ = std::make_unique<GroupDirectory>(db_);
    QObject::connect(server_.get(), &QWebSocketServer::newConnection, this, &RealtimeServer::onNewConnection);
    loadState();
}

RealtimeServer::~RealtimeServer() {
    // The signals are cut before abort(), or the disconnected handler could take sessions out of
    // sessions_ while this loop runs over it and delete sockets a second time.
    for (Session* s : sessions_) {
        s->socket->disconnect(this);
        s->socket->abort();
        delete s->socket;
        delete s;
    }
    sessions_.clear();
    // Sessions retired shortly before still wait for their timer. That timer is bound to this
    // object and won't fire any more, so they are freed here.
    qDeleteAll(retired_);
}

// Takes over a session that has already left sessions_. One timer frees all sessions retired
// before it fires; only the first one into the empty list starts it.
void RealtimeServer::retire(Session* session) {
    // Freed later, not now: the handler that dropped the socket may still
    // hold the session. The server owns it until then, so a drop just
    // before the server goes leaves nothing behind.
    if (retired_.isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            qDeleteAll(retired_);
            retired_.clear();
        });
    }
    retired_.append(session);
    // A user with two devices stays online when one of them goes; only the loss of the last one is
    // announced. A socket that never authenticated is dropped without a word.
    if (session->authenticated && !isOnline(session->userId)) {
        announcePresence(session->userId, false);
        Q_EMIT userOffline(session->userId);
    }
}

// Listens on the local host only. With port 0 the system picks a free port, which port() and url()
// report afterwards. On failure error is filled if the caller passed one.
bool RealtimeServer::start(quint16 port, QString* error) {
    // A server made before its database was opened reads the kept state now.
    loadState();
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        if (error) {
            *error = server_->errorString();
        }
        return false;
    }
    return true;
}

quint16 RealtimeServer::port() const { return server_->serverPort(); }

QString RealtimeServer::url() const {
    return QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(QLatin1String(kPath));
}

void RealtimeServer::onNewConnection() {
    // Several connections may be waiting behind one signal, so the queue is emptied each time.
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        acceptSocket(socket);
    }
}

void RealtimeServer::acceptSocket(QWebSocket* socket) {
    {
        // Every socket is counted, also those handed to the relay or turned away, so the
        // connection numbers of the sessions are unique but may have gaps.
        ++accepted_;
        if (rtcHandler_ && socket->requestUrl().path().endsWith(QLatin1String("/rtc"))) {
            // The room relay's control sockets share this listener.
            rtcHandler_(socket);
            // From here on the socket belongs to the handler; it gets no Session and doesn't
            // appear in sessions_.
            return;
        }
        if (!socket->requestUrl().path().endsWith(QLatin1String(kPath))) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            socket->deleteLater();
            return;
        }
        auto* session = new Session;
        session->socket = socket;
        session->connection = accepted_;
        sessions_.append(session);
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [this, session](const QString& text) { onText(session, text); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this, session](const QByteArray& bytes) { onBinary(session, bytes); });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, session] {
            // When the session is no longer in the list, its removal was handled elsewhere, and
            // retiring it again would free it twice.
            if (!sessions_.removeOne(session)) {
                return;
            }
            session->socket->deleteLater();
            retire(session);
        });
    }
}

// Returns true if the caller should handle the frame now, false if it was dealt with here. While
// frozen, an authenticated client's ping still gets its pong, so the connection looks alive, and
// the ping isn't kept. Everything else, authentication frames included, waits in frozenFrames_ in
// order of arrival.
bool RealtimeServer::takeWhileFrozen(Session* session, FrozenFrame frame, const QVariantMap& decoded) {
    if (!frozen_) return true;
    frame.type = decoded.value("type").toString();
    if (session->authenticated && frame.type == QLatin1String("ping")) {
        write(session, {{"type", "pong"}});
        return false;
    }
    // The callers pass 0 in this place; the real number is filled in here.
    frame.connection = session->connection;
    frozenFrames_.append(std::move(frame));
    return false;
}

void RealtimeServer::resume() {
    // Must be cleared before the replay, or takeWhileFrozen would put each frame straight back
    // into the queue.
    frozen_ = false;
    // The frames go through onText and onBinary again in their raw form, in the order they came
    // across all connections, so they are recorded and answered as if they had just arrived. Those
    // of closed connections are passed over.
    for (const FrozenFrame& f : std::exchange(frozenFrames_, {})) {
        Session* s = sessionOfConnection(f.connection);
        if (!s) continue;
        if (f.binary) {
            onBinary(s, f.bytes);
        } else {
            onText(s, f.text);
        }
    }
}

QStringList RealtimeServer::frozenFrameTypes() const {
    QStringList out;
    for (const FrozenFrame& f : frozenFrames_) out.append(f.type);
    return out;
}

void RealtimeServer::onText(Session* session, const QString& text) {
    auto decoded = protocol::decodeJsonEvent(text);
    // The freeze check stands before the authentication step, so a client that connects during a
    // freeze gets its auth answer only after resume().
    if (decoded.ok() && !takeWhileFrozen(session, {0, false, text, {}, {}}, decoded.value())) {
        return;
    }
    if (!decoded.ok()) {
        // An unreadable text closes the socket only before authentication; later it is ignored and
        // the connection stays open.
        if (!session->authenticated) {
            session->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("bad auth frame"));
        }
        return;
    }
    if (!session->authenticated) {
        if (holdAuth_) {
            heldAuth_.append({session->connection, decoded.value()});
            return;
        }
        handleAuth(session, decoded.value());
        return;
    }
    // Recorded before the signal and the command, so that whoever listens to frameReceived already
    // finds the frame in frames_. Pings and acks are recorded as well.
    frames_.append({session->userId, decoded.value(), false, session->connection});
    Q_EMIT frameReceived(session->userId, decoded.value());
    handleCommand(session, decoded.value());
    maybeDrop(session);
}

void RealtimeServer::onBinary(Session* session, const QByteArray& bytes) {
    if (!session->authenticated) {
        // The authentication frame is always text.
        session->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("binary before auth"));
        return;
    }
    // Binary frames are decoded whatever protocol was agreed on; session->binary governs only what
    // the server writes.
    auto decoded = protocol::decodeEnvelopeToEvent(bytes);
    if (!decoded.ok()) {
        return;
    }
    if (!takeWhileFrozen(session, {0, true, {}, bytes, {}}, decoded.value())) {
        return;
    }
    frames_.append({session->userId, decoded.value(), true, session->connection});
    Q_EMIT frameReceived(session->userId, decoded.value());
    handleCommand(session, decoded.value());
    maybeDrop(session);
}

void RealtimeServer::handleAuth(Session* session, const QVariantMap& frame) {
    // Recorded before any check, so refused attempts are in the list too.
    authFrames_.append(frame);
    const QString problem = authFrameProblem(frame);
    if (!problem.isEmpty()) {
        write(session, {{"type", "error"}, {"message", problem}});
        session->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, problem);
        return;
    }
    const auto user = accounts_.userForToken(frame.value("token").toString());
    if (!user) {
        write(session, {{"type", "auth_failed"}, {"message", "token invalid or expired"}});
        session->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("auth failed"));
        return;
    }
    session->userId = user->id;
    session->token = frame.value("token").toString();
    sessionActiveAt_.insert(session->token, QDateTime::currentMSecsSinceEpoch());
    // Protobuf needs both sides: the server must offer it and the client must ask for it by that
    // name. Any other protocol text ends in JSON and isn't an error.
    const bool binary = offerProtobuf_ && frame.value("protocol").toString() == QLatin1String("protobuf");
    write(session, {{"type", "auth_success"},
                    {"userId", QString::number(user->id)},
                    {"nodeId", kNodeId},
                    {"negotiatedProtocol", binary ? "protobuf" : "json"}});
    // The answer itself is JSON text; the framing changes after it.
    session->authenticated = true;
    session->binary = binary;
    connectionUsers_.insert(session->connection, user->id);
    authOrder_.append(session->connection);
    // The session has just been marked authenticated and counts itself, so 1 means the user's
    // first device. A second device makes it 2 and no presence event goes out, while
    // userAuthenticated is emitted for every device.
    if (recipients(user->id).size() == 1) {
        announcePresence(user->id, true);
    }
    Q_EMIT userAuthenticated(user->id);
}

// User 0 selects all authenticated sessions. The result is a list of its own, so callers can write
// while looping even if a write drops a session from sessions_.
QList<RealtimeServer::Session*> RealtimeServer::recipients(qint64 userId) const {
    QList<Session*> out;
    for (Session* s : sessions_) {
        if (s->authenticated && (userId == 0 || s->userId == userId)) {
            out.append(s);
        }
    }
    return out;
}

// The order of the checks is the rule here. Pings and acks come first, so they work under every
// fault setting; then the rate limit, ignored types and refusals, each of which ends the command.
// Batch sync follows, then the installed handlers, and the built-in commands come last.
void RealtimeServer::handleCommand(Session* session, const QVariantMap& command) {
    const QString type = command.value("type").toString();
    if (type == QLatin1String("ping")) {
        write(session, {{"type", "pong"}});
        return;
    }
    if (type == QLatin1String("message_ack") || type == QLatin1String("batch_ack")) {
        return;  // recorded in frames_
    }
    if (rateLimited_) {
        write(session, {{"type", "error"},
                        {"message", "rate_limited"},
                        {"requestId", command.value("requestId")},
                        {"retryAfterMs", 1000}});
        return;
    }
    if (ignoredTypes_.contains(type)) {
        return;
    }
    if (const auto refusal = refusals_.constFind(type); refusal != refusals_.cend()) {
        // A copy is changed, so the configured refusal stays as it was for the next command of
        // this type.
        QVariantMap error = *refusal;
        error.insert("type", "error");
        error.insert("requestType", type);
        if (command.contains("requestId")) {
            error.insert("requestId", command.value("requestId"));
        }
        write(session, error);
        return;
    }
    if (type == QLatin1String("v3_batch_sync")) {
        handleBatchSync(session, command);
        return;
    }
    // The first handler that returns true ends the command. As they run before the built-in
    // branches, a handler can take over even chat_message.
    for (const CommandHandler& handler : commandHandlers_) {
        if (handler(session->userId, command)) {
            return;
        }
    }
    if (type == QLatin1String("chat_message")) {
        handleChatMessage(session, command);
    } else if (type == QLatin1String("typing_status")) {
        relayTyping(session, command);
    } else if (type == QLatin1String("presence_query")) {
        answerPresence(session, command);
    } else if (!handleMessageCommand(session, command) && !handleConversationCommand(session, command) &&
               !handleSessionCommand(session, command)) {
        handleSyncCommand(session, command);
    }
}

namespace {

// A dice's face is the server's to choose: {"type":"dice"} is stored with a
// value of 1 to 6; every other content is kept as sent.
QString withDiceFace(const QVariantMap& command) {
    const QString content = command.value("content").toString();
    if (intOf(command.value("contentType")) != 8) return content;
    // Content that isn't a JSON object parses to an empty object, has no type "dice" and is
    // returned unchanged.
    QJsonObject dice = QJsonDocument::fromJson(content.toUtf8()).object();
    if (dice.value("type").toString() != QLatin1String("dice")) return content;
    // The upper bound is excluded, so this gives 1 to 6, and it overwrites a value the client may
    // have sent.
    dice.insert("value", int(QRandomGenerator::global()->bounded(1, 7)));
    return QString::fromUtf8(QJsonDocument(dice).toJson(QJsonDocument::Compact));
}

}  // namespace

// Finds the open session with this number, or null once it is gone. Everything that was held back
// must come through here, since a stored session pointer could have been freed.
RealtimeServer::Session* RealtimeServer::sessionOfConnection(int connection) const {
    for (Session* s : sessions_) {
        if (s->connection == connection) {
            return s;
        }
    }
    return nullptr;
}

void RealtimeServer::releaseHeldAuth() {
    // Switched off first, so that authentication frames arriving from now on are handled directly.
    holdAuth_ = false;
    const QList<HeldFrame> held = std::exchange(heldAuth_, {});
    for (const HeldFrame& h : held) {
        // A client may have sent two auth frames while held; the first one authenticates the
        // session and the second is skipped.
        if (Session* s = sessionOfConnection(h.connection); s && !s->authenticated) {
            handleAuth(s, h.frame);
        }
    }
}

// The ack carries the whole stored message, so the sender learns the values the server gave it.
// While acks are held it is queued, though the message itself is still delivered to the others.
void RealtimeServer::writeChatAck(Session* session, const QVariantMap& message) {
    const QVariantMap ack{{"type", "message_sent_ack"}, {"data", message}};
    if (holdAcks_) {
        heldAcks_.append({session->connection, ack});
        return;
    }
    write(session, ack);
}

// An empty list releases all held acks. With a, b and c held, releasing b writes b and keeps a and
// c in their order. A released ack whose connection is gone is discarded. Holding itself stays on
// or off as it was.
void RealtimeServer::releaseHeldChatAcks(const QStringList& clientMessageIds) {
    QList<HeldFrame> keep;
    for (const HeldFrame& h : std::exchange(heldAcks_, {})) {
        const QString id = h.frame.value("data").toMap().value("clientMessageId").toString();
        if (!clientMessageIds.isEmpty() && !clientMessageIds.contains(id)) {
            keep.append(h);
        } else if (Session* s = sessionOfConnection(h.connection)) {
            write(s, h.frame);
        }
    }
    heldAcks_ = keep;
}

// Checks the message, answers a resend, asks the guards, then stores the message and relays it.
// Each way out writes exactly one kind of answer to the sender, an ack or a message_send_failed
// with his clientMessageId. The content has to be a text, but an empty text passes.
void RealtimeServer::handleChatMessage(Session* session, const QVariantMap& command) {
    const QString conv = command.value("conversationId").toString();
    const QString clientId = command.value("clientMessageId").toString();
    if (conv.isEmpty() || clientId.isEmpty() || !isText(command.value("content"))) {
        write(session,
              {{"type", "message_send_failed"},
               {"data", QVariantMap{{"clientMessageId", clientId},
                                    {"code", "invalid_message"},
                                    {"message", "conversationId, clientMessageId and content are required"}}}});
        return;
    }
    // A resend (same sender, same clientMessageId) gets the stored message
    // back and reaches nobody a second time.
    for (const QVariant& stored : messages_.value(conv)) {
        const QVariantMap m = stored.toMap();
        if (m.value("clientMessageId").toString() == clientId &&
            m.value("senderId").toString() == QString::number(session->userId)) {
            writeChatAck(session, m);
            return;
        }
    }
    // chatGuard_ is asked before the extra guards, and the first refusal ends the search. The list
    // is a copy, so prepending doesn't alter extraChatGuards_.
    QList<ChatGuard> guards = extraChatGuards_;
    if (chatGuard_) {
        guards.prepend(chatGuard_);
    }
    for (const ChatGuard& guard : guards) {
        if (std::optional<QVariantMap> refusal = guard(session->userId, conv)) {
            refusal->insert("clientMessageId", clientId);
            refusal->insert("conversationId", conv);
            write(session, {{"type", "message_send_failed"}, {"data", *refusal}});
            return;
        }
    }
    QVariantMap fields{{"content", withDiceFace(command)},
                       {"contentType", intOf(command.value("contentType"))},
                       {"clientMessageId", clientId}};
    if (const auto user = accounts_.userById(session->userId)) {
        fields.insert("senderName", user->displayName);
    }
    if (command.contains("replyToMessageId")) {
        const QString quotedId = command.value("replyToMessageId").toString();
        fields.insert("replyToMessageId", quotedId);
        // The quote travels with the message, so that every member shows it
        // without having the quoted message loaded.
        for (const QVariant& stored : messages_.value(conv)) {
            const QVariantMap quoted = stored.toMap();
            if (quoted.value("id").toString() != quotedId) continue;
            const auto author = accounts_.userById(intOf(quoted.value("senderId")));
            // The quote is a snapshot: recalling the quoted message later doesn't change it. If
            // the quoted message isn't in this conversation, only replyToMessageId is kept.
            fields.insert("replyTo", QVariantMap{{"messageId", quotedId},
                                                 {"senderId", quoted.value("senderId")},
                                                 {"senderName", author ? author->displayName : QString()},
                                                 {"content", quoted.value("content")},
                                                 {"contentType", quoted.value("contentType")}});
            break;
        }
    }
    if (const QVariantList mentions = command.value("mentions").toList(); !mentions.isEmpty()) {
        fields.insert("mentions", mentions);
    }
    relayNewMessage(session, conv, storeNewMessage(conv, session->userId, fields));
}

// Takes a message that is already stored; chat messages and forwards both end here. The
// conversation's time and the sender's read point are brought up to the message first, then the
// sending session gets its ack and the others get new_message.
void RealtimeServer::relayNewMessage(Session* session, const QString& conv, const QVariantMap& message) {
    updatedAt_[conv] = message.value("createdAt").toLongLong();
    saveConversation(conv);
    raiseReadPoint(session->userId, conv, message.value("seqId").toLongLong());
    // A reference into members_, so the append below changes the kept member list itself.
    QList<qint64>& members = members_[conv];
    writeChatAck(session, message);
    const bool fixed = fixedMembers_.contains(conv);
    // The loop runs over a copy, because a write can drop a session and so change sessions_.
    const QList<Session*> everyone = sessions_;
    for (Session* s : everyone) {
        // With fixed members only those are reached. Otherwise every authenticated user but the
        // sender gets the message and becomes a member by it. The sender's other devices are
        // passed over.
        if (!s->authenticated || s->userId == session->userId || (fixed && !members.contains(s->userId))) {
            continue;
        }
        write(s, {{"type", "new_message"}, {"data", message}});
        if (!members.contains(s->userId)) {
            members.append(s->userId);
            // Saved only when a member was added; a second device of the same user finds him in
            // the list already.
            saveConversation(conv);
        }
    }
}

void RealtimeServer::relayTyping(Session* session, const QVariantMap& command) {
    // Only a member's typing reaches the conversation's other members; a
    // signal is transient, so nothing is stored and nobody is answered.
    const QString conv = command.value("conversationId").toString();
    if (conv.isEmpty() || !isMember(conv, session->userId)) {
        return;
    }
    const QVariantMap event{
        {"type", "typing_status"},
        {"data", QVariantMap{{"conversationId", conv}, {"userId", QString::number(session->userId)}}}};
    const QList<qint64> members = members_.value(conv);
    for (Session* s : recipients(0)) {
        if (s->userId != session->userId && members.contains(s->userId)) {
            write(s, event);
        }
    }
}

// Replaces the whole list and fixes it, so that relayNewMessage no longer adds connected users to
// this conversation.
void RealtimeServer::setConversationMembers(const QString& conversationId, const QList<qint64>& userIds) {
    if (isGroup(conversationId)) {
        // A group's members are its record's, changed through the group
        // service only.
        qWarning("quorvane-server: members of group %s are not set directly", qUtf8Printable(conversationId));
        return;
    }
    members_[conversationId] = userIds;
    fixedMembers_.insert(conversationId);
    saveConversation(conversationId);
}

// Searches the frames received after authentication. Authentication frames are kept apart in
// authFrames_, and frozen frames appear here only once resume() has replayed them.
QList<RealtimeFrame> RealtimeServer::framesOfType(const QString& type) const {
    QList<RealtimeFrame> out;
    for (const RealtimeFrame& f : frames_) {
        if (f.event.value("type").toString() == type) {
            out.append(f);
        }
    }
    return out;
}

int RealtimeServer::openSockets() const { return static_cast<int>(sessions_.size()); }

int RealtimeServer::authenticatedSockets() const {
    return static_cast<int>(
        std::count_if(sessions_.begin(), sessions_.end(), [](Session* s) { return s->authenticated; }));
}

// Returns the stored list unfiltered: recalled and deleted messages are in it with their marks.
QVariantList RealtimeServer::storedMessages(const QString& conversationId) const {
    return messages_.value(conversationId);
}

void RealtimeServer::dropAll() {
    for (Session* s : sessions_) {
        s->socket->abort();
    }
}

void RealtimeServer::pushEvent(qint64 userId, const QVariantMap& event) {
    for (Session* s : recipients(userId)) {
        write(s, event);
    }
}

// Goes past write(): the text is sent as it is, even to a session that agreed on binary framing
// and even while silent_ is set. Only the delay still applies.
void RealtimeServer::pushRawText(qint64 userId, const QString& text) {
    for (Session* s : recipients(userId)) {
        writeNow(s->socket, false, text.toUtf8());
    }
}

void RealtimeServer::pushRawBinary(qint64 userId, const QByteArray& bytes) {
    for (Session* s : recipients(userId)) {
        writeNow(s->socket, true, bytes);
    }
}

// All events pass through here. A caller may hold a session that was dropped a moment ago, so its
// pointer is looked up in sessions_ before it is used.
void RealtimeServer::write(Session* session, const QVariantMap& event) {
    if (silent_ || !sessions_.contains(session)) {
        return;
    }
    // True means that the session was dropped, and then the event is not sent.
    if (maybeDrop(session)) {
        return;
    }
    if (session->binary) {
        auto bytes = protocol::encodeJsonAsEnvelope(event);
        // An event that can't be put into an envelope is left out; there is no fallback to JSON on
        // a binary session.
        if (bytes.ok()) {
            writeNow(session->socket, true, bytes.value());
        }
        return;
    }
    writeNow(session->socket, false, compactJson(event));
}

// Sends at once, or after delayMs_ when that is above 0. The payload is copied into the closure,
// because the caller's bytes are gone by the time the timer fires.
void RealtimeServer::writeNow(QWebSocket* socket, bool binary, const QByteArray& payload) {
    auto send = [binary, payload](QWebSocket* s) {
        if (binary) {
            s->sendBinaryMessage(payload);
        } else {
            s->sendTextMessage(QString::fromUtf8(payload));
        }
    };
    if (delayMs_ <= 0) {
        send(socket);
        return;
    }
    // The socket may be deleted during the delay; the guarded pointer is then null and the payload
    // is dropped.
    QPointer<QWebSocket> guarded(socket);
    QTimer::singleShot(delayMs_, this, [guarded, send] {
        if (guarded) {
            send(guarded);
        }
    });
}

}  // namespace qv::server
