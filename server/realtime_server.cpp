#include "realtime_server.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

#include "account_store.h"
#include "protocol/json_event_decoder.h"
#include "protocol/ws_envelope_codec.h"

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
    for (const char* key : {"token", "deviceName", "platform", "deviceId", "clientVersion", "hotpatchTag", "protocol"}) {
        if (!isText(frame.value(key)) || frame.value(key).toString().isEmpty()) {
            return QStringLiteral("auth frame field missing: ") + QLatin1String(key);
        }
    }
    if (frame.value("supportsBatch").typeId() != QMetaType::Bool) {
        return QStringLiteral("auth frame field missing: supportsBatch");
    }
    if (frame.value("protocolVersion").toInt() != 3) {
        return QStringLiteral("unsupported protocolVersion");
    }
    if (frame.value("clientCapabilities").typeId() != QMetaType::QVariantMap) {
        return QStringLiteral("auth frame field missing: clientCapabilities");
    }
    return {};
}

qint64 intOf(const QVariant& v, qint64 fallback = 0) {
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : fallback;
}

}  // namespace

struct RealtimeServer::Session {
    QWebSocket* socket = nullptr;
    qint64 userId = 0;
    bool authenticated = false;
    bool binary = false;
};

RealtimeServer::RealtimeServer(AccountStore& accounts, QObject* parent)
    : QObject(parent),
      accounts_(accounts),
      server_(std::make_unique<QWebSocketServer>(QStringLiteral("quorvane-realtime"), QWebSocketServer::NonSecureMode)) {
    QObject::connect(server_.get(), &QWebSocketServer::newConnection, this, &RealtimeServer::onNewConnection);
}

RealtimeServer::~RealtimeServer() {
    for (Session* s : sessions_) {
        s->socket->disconnect(this);
        s->socket->abort();
        delete s->socket;
        delete s;
    }
    sessions_.clear();
}

bool RealtimeServer::start(quint16 port, QString* error) {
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
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        acceptSocket(socket);
    }
}

void RealtimeServer::acceptSocket(QWebSocket* socket) {
    {
        ++accepted_;
        if (!socket->requestUrl().path().endsWith(QLatin1String(kPath))) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            socket->deleteLater();
            return;
        }
        auto* session = new Session{socket};
        sessions_.append(session);
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [this, session](const QString& text) { onText(session, text); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this, session](const QByteArray& bytes) { onBinary(session, bytes); });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, session] {
            sessions_.removeOne(session);
            session->socket->deleteLater();
            delete session;
        });
    }
}

void RealtimeServer::onText(Session* session, const QString& text) {
    auto decoded = protocol::decodeJsonEvent(text);
    if (!decoded.ok()) {
        if (!session->authenticated) {
            session->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("bad auth frame"));
        }
        return;
    }
    if (!session->authenticated) {
        handleAuth(session, decoded.value());
        return;
    }
    frames_.append({session->userId, decoded.value(), false});
    Q_EMIT frameReceived(session->userId, decoded.value());
    handleCommand(session, decoded.value());
}

void RealtimeServer::onBinary(Session* session, const QByteArray& bytes) {
    if (!session->authenticated) {
        // The authentication frame is always text.
        session->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("binary before auth"));
        return;
    }
    auto decoded = protocol::decodeEnvelopeToEvent(bytes);
    if (!decoded.ok()) {
        return;
    }
    frames_.append({session->userId, decoded.value(), true});
    Q_EMIT frameReceived(session->userId, decoded.value());
    handleCommand(session, decoded.value());
}

void RealtimeServer::handleAuth(Session* session, const QVariantMap& frame) {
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
    const bool binary = offerProtobuf_ && frame.value("protocol").toString() == QLatin1String("protobuf");
    write(session, {{"type", "auth_success"},
                    {"userId", QString::number(user->id)},
                    {"nodeId", kNodeId},
                    {"negotiatedProtocol", binary ? "protobuf" : "json"}});
    // The answer itself is JSON text; the framing changes after it.
    session->authenticated = true;
    session->binary = binary;
}

QList<RealtimeServer::Session*> RealtimeServer::recipients(qint64 userId) const {
    QList<Session*> out;
    for (Session* s : sessions_) {
        if (s->authenticated && (userId == 0 || s->userId == userId)) {
            out.append(s);
        }
    }
    return out;
}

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
    if (type == QLatin1String("v3_batch_sync")) {
        handleBatchSync(session, command);
        return;
    }
    if (type == QLatin1String("chat_message")) {
        handleChatMessage(session, command);
    } else if (type == QLatin1String("v3_query_messages")) {
        const QString conv = command.value("conversationId").toString();
        const qint64 before = intOf(command.value("beforeSeqId"), 0);
        const int maxCount = static_cast<int>(std::clamp<qint64>(intOf(command.value("maxCount"), 30), 1, 500));
        QVariantList picked;
        const QVariantList all = messages_.value(conv);
        for (auto it = all.crbegin(); it != all.crend() && picked.size() < maxCount; ++it) {
            if (before <= 0 || intOf(it->toMap().value("seqId")) < before) {
                picked.prepend(*it);
            }
        }
        write(session, {{"type", "v3_query_messages_response"}, {"conversationId", conv}, {"data", picked}});
    } else if (type == QLatin1String("v3_sync")) {
        const QString conv = command.value("conversationId").toString();
        const qint64 after = intOf(command.value("afterSeqId"), 0);
        const int limit = static_cast<int>(std::clamp<qint64>(intOf(command.value("limit"), 200), 1, 500));
        QVariantList picked;
        bool hasMore = false;
        for (const QVariant& m : messages_.value(conv)) {
            if (intOf(m.toMap().value("seqId")) > after) {
                if (picked.size() == limit) {
                    hasMore = true;
                    break;
                }
                picked.append(m);
            }
        }
        QVariantMap answer{{"type", "sync_response"}, {"conversationId", conv}, {"data", picked},
                           {"hasMore", hasMore}};
        if (!picked.isEmpty()) {
            answer.insert("nextAfterSeqId", picked.last().toMap().value("seqId"));
        }
        if (command.contains("requestId")) {
            answer.insert("requestId", command.value("requestId"));
        }
        write(session, answer);
    } else if (type == QLatin1String("v3_conversation_list") || type == QLatin1String("v3_conversation_sync")) {
        const QString answerType = type == QLatin1String("v3_conversation_list") ? "v3_conversation_list_response"
                                                                                 : "v3_conversation_sync_response";
        write(session, {{"type", answerType}, {"data", conversationList(session->userId)}, {"hasMore", false}});
    }
}

void RealtimeServer::handleChatMessage(Session* session, const QVariantMap& command) {
    const QString conv = command.value("conversationId").toString();
    const QString clientId = command.value("clientMessageId").toString();
    if (conv.isEmpty() || clientId.isEmpty() || !isText(command.value("content"))) {
        write(session, {{"type", "message_send_failed"},
                        {"data", QVariantMap{{"clientMessageId", clientId},
                                             {"code", "invalid_message"},
                                             {"message", "conversationId, clientMessageId and content are required"}}}});
        return;
    }
    const qint64 seq = ++seqs_[conv];
    QVariantMap message{{"id", QStringLiteral("srv-%1").arg(nextMessageId_++)},
                        {"conversationId", conv},
                        {"senderId", QString::number(session->userId)},
                        {"content", command.value("content")},
                        {"contentType", intOf(command.value("contentType"))},
                        {"seqId", seq},
                        {"createdAt", QDateTime::currentMSecsSinceEpoch()},
                        {"clientMessageId", clientId}};
    if (command.contains("replyToMessageId")) {
        message.insert("replyToMessageId", command.value("replyToMessageId"));
    }
    messages_[conv].append(message);
    QList<qint64>& members = members_[conv];
    if (!members.contains(session->userId)) {
        members.append(session->userId);
    }
    write(session, {{"type", "message_sent_ack"}, {"data", message}});
    for (Session* s : sessions_) {
        if (!s->authenticated || s->userId == session->userId) {
            continue;
        }
        write(s, {{"type", "new_message"}, {"data", message}});
        if (!members.contains(s->userId)) {
            members.append(s->userId);
        }
    }
}

QVariantList RealtimeServer::conversationList(qint64 userId) const {
    QVariantList out;
    for (auto it = members_.cbegin(); it != members_.cend(); ++it) {
        if (!it.value().contains(userId)) {
            continue;
        }
        const QVariantList msgs = messages_.value(it.key());
        QVariantMap row{{"conversationId", it.key()}, {"id", it.key()}, {"type", 0},
                        {"maxSeqId", seqs_.value(it.key())}};
        if (!msgs.isEmpty()) {
            const QVariantMap last = msgs.last().toMap();
            row.insert("lastMessage", last.value("content"));
            row.insert("lastMessageTime", last.value("createdAt"));
        }
        out.append(row);
    }
    return out;
}

void RealtimeServer::setConversationMembers(const QString& conversationId, const QList<qint64>& userIds) {
    members_[conversationId] = userIds;
}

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
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(), [](Session* s) { return s->authenticated; }));
}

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

void RealtimeServer::write(Session* session, const QVariantMap& event) {
    if (silent_) {
        return;
    }
    if (session->binary) {
        auto bytes = protocol::encodeJsonAsEnvelope(event);
        if (bytes.ok()) {
            writeNow(session->socket, true, bytes.value());
        }
        return;
    }
    writeNow(session->socket, false, compactJson(event));
}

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
    QPointer<QWebSocket> guarded(socket);
    QTimer::singleShot(delayMs_, this, [guarded, send] {
        if (guarded) {
            send(guarded);
        }
    });
}

}  // namespace qv::server
