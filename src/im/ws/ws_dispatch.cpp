#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"
#include "protocol/json_event_decoder.h"

namespace qv {

namespace {

using ws_detail::kCat;
using ws_detail::isMap;
using ws_detail::textOf;




const QStringList& preAuthAllowed() {
    static const QStringList types{"batch",       "pull_log_cmd", "media_keys_push", "pong",  "auth_success",
                                   "auth_failed", "force_offline", "force_update",   "error", "new_device_login"};
    return types;
}

const QStringList& callTypes() {
    static const QStringList types{"incoming_call", "call_invite_ack", "call_accepted",        "call_rejected",
                                   "call_cancelled", "call_ended",     "call_busy",            "call_accept_rejected",
                                   "call_target_offline", "my_call_state"};
    return types;
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Whether a server "error" says that the session itself is no longer
// valid. A refusal of one command for lack of rights (forbidden, no
// permission, not an admin) ends that command only, even when its text
// mentions authorisation; so do texts that merely contain the letters
// "auth" ("only the author may edit"). A code, when the server sends one,
// decides before the text.
bool errorEndsTheSession(const QVariantMap& event) {
    // An error that answers one command speaks of that command, whatever
    // its text says ("Unauthorized: not a member"); only an error about the
    // connection's own sign-in speaks of the session.
    const QString requestType = textOf(event.value("requestType"));
    if ((!requestType.isEmpty() && requestType != QLatin1String("auth")) ||
        !textOf(event.value("requestId")).isEmpty()) {
        return false;
    }
    QString code = textOf(event.value("code"));
    if (code.isEmpty() && isMap(event.value("data"))) {
        code = textOf(event.value("data").toMap().value("code"));
    }
    code = code.trimmed().toUpper();
    static const QStringList refusalCodes{"FORBIDDEN",     "NO_PERMISSION", "PERMISSION_DENIED",
                                          "ACCESS_DENIED", "NOT_ALLOWED",   "403"};
    static const QStringList sessionCodes{"UNAUTHORIZED",    "UNAUTHENTICATED", "TOKEN_EXPIRED",
                                          "TOKEN_INVALID",   "INVALID_TOKEN",   "SESSION_EXPIRED",
                                          "SESSION_INVALID", "AUTH_FAILED",     "AUTH_REQUIRED",
                                          "USER_NOT_FOUND",  "401"};
    if (refusalCodes.contains(code)) {
        return false;
    }
    if (sessionCodes.contains(code)) {
        return true;
    }
    const QString lower = textOf(event.value("message")).toLower();
    static const QStringList refusals{"forbidden",        "permission",      "not allowed",
                                      "not permitted",    "denied",          "not authorized to",
                                      "unauthorized to",  "not authorised to", "unauthorised to",
                                      "no right",         "not an admin",    "not the owner",
                                      "无权",             "权限",            "不允许"};
    for (const QString& refusal : refusals) {
        if (lower.contains(refusal)) {
            return false;
        }
    }
    if (lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("user not found"))) {
        return true;
    }
    static const QStringList sessionWords{"auth",          "authentication",  "authenticate",
                                          "authenticated", "unauthenticated", "unauthorized",
                                          "unauthorised",  "authorization",   "authorisation"};
    static const QRegularExpression nonLetters(QStringLiteral("[^a-z]+"));
    const QStringList words = lower.split(nonLetters, Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (sessionWords.contains(word)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void WsClient::adoptNegotiatedProtocol(const QVariant& negotiated) {
    if (negotiated.toString() == QLatin1String("protobuf")) {
        protocol_ = WsProtocol::protobuf;
        consoleLog(QStringLiteral("[WS PROTO] ✅ 协议协商成功: PROTOBUF | 后续消息将使用二进制帧"));
    } else {
        protocol_ = WsProtocol::json;
        consoleLog(QStringLiteral("[WS PROTO] ⚠️ 协议协商结果: JSON | negotiatedProtocol=") +
                   (negotiated.isNull() ? QStringLiteral("null") : negotiated.toString()));
    }
}

QCoro::Task<void> WsClient::markRemovedOnGroupExit(QString type, QVariantMap event) {
    QString id = extractConversationId(event).value_or(QString());
    if (id.isEmpty() && isMap(event.value("data"))) {
        id = extractConversationId(event.value("data").toMap()).value_or(QString());
    }
    if (id.isEmpty()) {
        co_return;
    }
    if (type == QLatin1String("group_quit_success") || type == QLatin1String("group_disband_success") ||
        type == QLatin1String("group_disbanded")) {
        co_await registry().markRemoved(id);
    } else if (type == QLatin1String("group_member_left") && isMap(event.value("data"))) {
        const QString leaver = textOf(event.value("data").toMap().value("userId"));
        const QString me = signedInUserId();
        if (!leaver.isEmpty() && !me.isEmpty() && leaver == me) {
            co_await registry().markRemoved(id);
        }
    }
}

QCoro::Task<bool> WsClient::shouldSuppress(QString type, QVariantMap event) {
    static const QStringList types{"new_message",          "message_sent_ack",          "conversation_updated",
                                   "sync_response",        "v3_query_messages_response", "conversation_info_response"};
    if (!types.contains(type)) {
        co_return false;
    }
    QString id = textOf(event.value("conversationId"));
    if (id.isEmpty() && isMap(event.value("data"))) {
        const QVariantMap data = event.value("data").toMap();
        id = textOf(data.value("conversationId"));
        if (id.isEmpty()) {
            id = textOf(data.value("id"));
        }
    }
    if (id.isEmpty()) {
        co_return false;
    }
    co_return co_await registry().isRemoved(id);
}

void WsClient::handleServerError(const QVariantMap& event) {
    const QString message = textOf(event.value("message"));
    if (message == QLatin1String("server_busy") || message == QLatin1String("rate_limited")) {
        std::optional<qint64> retryAfter;
        if (event.contains("retryAfterMs") && !event.value("retryAfterMs").isNull()) {
            retryAfter = toIntOr(event.value("retryAfterMs"));
        }
        retryThrottledSync(textOf(event.value("requestId")), textOf(event.value("requestType")), retryAfter);
    }
    consoleLog(QStringLiteral("[WS] Server returned error: ") + message);
    // An error naming a chat message in flight ends its send: it is failed,
    // its time-out stops and its row stays for a resend.
    const QString clientId = textOf(event.value("clientMessageId"));
    if (!clientId.isEmpty() && inFlight_.contains(clientId)) {
        forgetChat(clientId);
        spawn(settleOutboxRow(clientId, false), QStringLiteral("mark outbox failed"));
    }
    if (errorEndsTheSession(event)) {
        forceLogout(message);
    }
    Q_EMIT messageEvent(event);
    releaseAuthSuccessSignal();
}

QCoro::Task<void> WsClient::dispatchEvent(QVariantMap event, int batchDepth) {
    auto alive = alive_;
    lastActivityMs_ = Clock::instance().nowMs();
    ++inboundEvents_;
    missedPongs_ = 0;
    const QString type = textOf(event.value("type"));
    normalizeConversationEvent(event);
    if (type != QLatin1String("pong") && type != QLatin1String("ping")) {
        QString conv = textOf(event.value("conversationId"));
        if (conv.isEmpty() && isMap(event.value("data"))) {
            conv = textOf(event.value("data").toMap().value("conversationId"));
        }
        ImLogger::instance().debug(kCat, QStringLiteral("msg received"), {{"type", type}, {"convId", conv}});
        if (!isAcceptableConversationId(conv)) {
            ImLogger::instance().warn(kCat, QStringLiteral("frame refused: malformed conversation id"),
                                      {{"type", type}});
            co_return;
        }
    }
    if (type != QLatin1String("pong")) {
        consoleLog(QStringLiteral("[WS 收到] type=") + type + QLatin1Char('\n') + formatForLog(event));
    }
    co_await markRemovedOnGroupExit(type, event);
    if (!*alive) {
        co_return;
    }
    const bool suppressed = co_await shouldSuppress(type, event);
    if (!*alive) {
        co_return;
    }
    if (suppressed) {
        consoleLog(QStringLiteral("[WS] suppressed ") + type + QStringLiteral(" for removed conversation"));
        co_return;
    }
    if (type.contains(QLatin1String("log")) || type.contains(QLatin1String("pull")) ||
        type.contains(QLatin1String("debug"))) {
        ImLogger::instance().warn(QStringLiteral("PULL_LOG"), QStringLiteral("ws recv tap"),
                                  {{"type", type}, {"topKeys", QStringList(event.keys())}});
    }
    if (!db().hasUser() && !preAuthAllowed().contains(type)) {
        consoleLog(QStringLiteral("[WS] drop pre-auth frame (no user): type=") + type);
        co_return;
    }
    const QVariant dataValue = event.value("data");
    const QVariantMap data = dataValue.toMap();

    if (type == QLatin1String("batch")) {
        if (batchDepth >= kMaxBatchDepth) {
            ImLogger::instance().warn(kCat, QStringLiteral("batch nested too deep, refused"), {{"depth", batchDepth + 1}});
            co_return;
        }
        const QVariantList messages = event.value("messages").toList();
        for (const QVariant& element : messages) {
            if (isMap(element)) {
                co_await dispatchEvent(element.toMap(), batchDepth + 1);
                if (!*alive) {
                    co_return;
                }
            }
        }
    } else if (type == QLatin1String("media_keys_push")) {
        // Key material is handed to the media key service only; it is never
        // logged (see formatForLog) nor put on a stream.
        if (!isMap(dataValue)) {
            consoleLog(QStringLiteral("[WS] media_keys_push without data payload"));
        } else {
            Q_EMIT mediaKeysPush(data);
        }
    } else if (type == QLatin1String("pong")) {
        missedPongs_ = 0;
        if (lastPingSentAt_) {
            const qint64 rtt = Clock::instance().nowMs() - *lastPingSentAt_;
            setRtt(rtt);
            ImLogger::instance().debug(kCat, QStringLiteral("pong received"), {{"rttMs", rtt}});
            lastPingSentAt_.reset();
        }
    } else if (type == QLatin1String("pull_log_cmd") || type == QLatin1String("debug_log_request")) {
        QVariantMap command = event;
        if (isMap(dataValue)) {
            for (auto it = data.cbegin(); it != data.cend(); ++it) {
                command.insert(it.key(), it.value());
            }
        }
        command.insert("type", type);
        ImLogger::instance().info(QStringLiteral("PULL_LOG"), QStringLiteral("ws dispatch"),
                                  {{"execReady", bool(pullLogExecutor_)},
                                   {"usedInner", isMap(dataValue)},
                                   {"topKeys", QStringList(event.keys())},
                                   {"cmdKeys", QStringList(command.keys())}});
        if (!pullLogExecutor_) {
            ImLogger::instance().error(QStringLiteral("PULL_LOG"), QStringLiteral("executor not initialized"),
                                       {{"type", type}, {"requestId", command.value("requestId")}});
            consoleLog(QStringLiteral("[WS] ") + type + QStringLiteral(" received but executor not initialized"));
        } else {
            try {
                pullLogExecutor_(command);
            } catch (...) {
                const QString error = describeException(std::current_exception());
                consoleLog(QStringLiteral("[WS] ") + type + QStringLiteral(" dispatch failed: ") + error);
                ImLogger::instance().error(QStringLiteral("PULL_LOG"), QStringLiteral("ws dispatch failed"),
                                           {{"type", type}, {"err", error}});
            }
        }
    } else if (type == QLatin1String("auth_success")) {
        setNode(event.value("nodeId").isNull() ? std::nullopt : std::optional<QString>(textOf(event.value("nodeId"))));
        adoptNegotiatedProtocol(event.value("negotiatedProtocol"));
        textFrames_ = 0;
        binaryFrames_ = 0;
        clearAllBackgroundPagingClaims();
        spawn(onAuthSuccess(connectionGeneration_), QStringLiteral("ws onAuthSuccess"));
        flushQueuedSends();
    } else if (type == QLatin1String("force_offline")) {
        QString reason = textOf(event.value("message"));
        if (reason.isEmpty()) {
            reason = QStringLiteral("您的账号在其他设备上登录");
        }
        ImLogger::instance().warn(kCat, QStringLiteral("force offline"), {{"reason", reason}});
        forceLogout(reason);
    } else if (type == QLatin1String("auth_failed")) {
        QString reason = textOf(event.value("message"));
        if (reason.isEmpty()) {
            reason = QStringLiteral("登录已过期，请重新登录");
        }
        ImLogger::instance().error(kCat, QStringLiteral("auth failed"), {{"message", reason}});
        forceLogout(reason);
    } else if (type == QLatin1String("force_update")) {
        QString message = textOf(data.value("message"));
        if (message.isEmpty()) {
            message = QStringLiteral("请更新客户端");
        }
        const QString reason = QStringLiteral("force_update|") + textOf(data.value("updateUrl")) + "|" + message + "|" +
                               boolText(toBoolDefaultTrue(data.value("forceUpdate"))) + "|" +
                               boolText(toBoolDefaultTrue(data.value("inAppUpdate")));
        forceLogout(reason);
    } else if (type == QLatin1String("error")) {
        handleServerError(event);
    } else if (type == QLatin1String("new_device_login")) {
        ImLogger::instance().warn(kCat, QStringLiteral("new device login"),
                                  {{"deviceName", isMap(dataValue) ? data.value("deviceName") : QVariant()}});
        if (isMap(dataValue)) {
            Q_EMIT newDeviceLoginEvent(data);
        }
    } else if (type == QLatin1String("friend_accepted_notification") ||
               type == QLatin1String("friend_accept_success")) {
        spawn(refreshFriendsThenNotify(), QStringLiteral("friend accepted refresh"));
        Q_EMIT friendEvent(data);
        if (authenticated_) {
            requestConversationList();
        }
        friendRefreshTimer_ = Clock::instance().singleShot(1'500, [this] {
            spawn(refreshFriendsThenNotify(), QStringLiteral("friend accepted refresh"));
            if (authenticated_) {
                requestConversationList();
            }
        });
    } else if (type == QLatin1String("friend_deleted_notification")) {
        spawn(handleFriendDeleted(data), QStringLiteral("friend deleted"));
    } else if (type == QLatin1String("friend_request_notification")) {
        if (event.contains("data")) {
            Q_EMIT friendEvent(data);
        }
    } else if (type == QLatin1String("moment_deleted")) {
        const QString momentId = textOf(data.value("momentId"));
        if (!momentId.isEmpty()) {
            Q_EMIT momentEvent(momentId);
        }
    } else if (callTypes().contains(type)) {
        const QVariantMap callData = isMap(dataValue) ? data : QVariantMap();
        ImLogger::instance().info(
            QStringLiteral("IM_CALL"), QStringLiteral("ws ") + type,
            {{"type", type},
             {"roomId", textOf(callData.contains("roomId") ? callData.value("roomId") : event.value("roomId"))},
             {"callerId", textOf(callData.value("callerId"))},
             {"callType", textOf(callData.value("callType"))}});
        Q_EMIT callEvent(event);
    } else if (type == QLatin1String("typing_status")) {
        if (event.contains("data")) {
            Q_EMIT typingEvent(data);
        }
    } else if (type == QLatin1String("presence_response")) {
        if (event.contains("data")) {
            Q_EMIT presenceEvent(data);
        }
    } else if (type == QLatin1String("meeting_ended") || type == QLatin1String("ended_meetings_sync")) {
        // The meeting state lives with the meeting service, which takes
        // these two from the stream of other events; nothing is stored here.
        Q_EMIT otherEvent(event);
    } else if (type == QLatin1String("message_delete_success")) {
        const QString id = textOf(event.value("messageId"));
        if (!id.isEmpty()) {
            spawn(db().messages().markMessageDeleted(id), QStringLiteral("mark message deleted"));
            Q_EMIT messageEvent({{"type", "message_deleted_local"}, {"data", QVariantMap{{"messageId", id}}}});
        }
    } else {
        if (type == QLatin1String("userInfo") && isMap(dataValue)) {
            currentUserInfo_ = data;
            Q_EMIT currentUserInfoChanged();
        }
        if (type == QLatin1String("new_message") || type == QLatin1String("sync_response") ||
            type == QLatin1String("v3_query_messages_response") || type == QLatin1String("v3_batch_sync_response")) {
            settleDeliveredCopies(type, event);
        }
        persistInboundInBackground(type, event);
        if (type == QLatin1String("new_message") && event.contains("data")) {
            const QVariant seq = data.value("seqId");
            const QString conv = isMap(dataValue) ? extractConversationId(data).value_or(QString()) : QString();
            ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("new_message received"),
                                      {{"convId", conv},
                                       {"seqId", seq},
                                       {"msgId", textOf(data.value("id"))},
                                       {"senderId", textOf(data.value("senderId"))},
                                       {"contentType", data.value("contentType")}});
            bool ok = false;
            const qint64 seqValue = seq.toLongLong(&ok);
            if (ok && seqValue > 0 && !conv.isEmpty()) {
                onNewMessageSeq(conv, seqValue);
            }
        } else if (type == QLatin1String("message_sent_ack") || type == QLatin1String("message_send_failed")) {
            const QString clientId = textOf(data.value("clientMessageId"));
            if (type == QLatin1String("message_sent_ack")) {
                ImLogger::instance().info(
                    QStringLiteral("IM_MSG"), QStringLiteral("send ack received"),
                    {{"tempId", clientId}, {"realMsgId", textOf(data.value("id"))}, {"seqId", data.value("seqId")}});
            } else {
                ImLogger::instance().error(QStringLiteral("IM_MSG"), QStringLiteral("send failed"),
                                           {{"tempId", clientId},
                                            {"errorCode", textOf(data.value("code"))},
                                            {"errorMsg", data.contains("message") ? textOf(data.value("message"))
                                                                                 : textOf(event.value("message"))}});
            }
            if (!clientId.isEmpty()) {
                forgetChat(clientId);
                spawn(settleOutboxRow(clientId, true), QStringLiteral("delete outbox row"));
            }
        }
        if (!routeToStream(type, event)) {
            Q_EMIT otherEvent(event);
        }
    }
}

bool WsClient::routeToStream(const QString& type, const QVariantMap& event) {
    static const QStringList messageTypes{
        "new_message",         "message_sent_ack",      "message_send_failed",           "message_recalled",
        "message_deleted",     "message_deleted_local", "v3_query_messages_response",    "v3_batch_sync_response",
        "sync_response",       "v3_conversation_list_response", "v3_conversation_sync_response",
        "conversation_updated", "read_point_updated"};
    static const QStringList groupTypes{"search_groups_response", "group_members_response", "group_apply_join_success",
                                        "message_pinned", "message_unpinned"};
    if (messageTypes.contains(type)) {
        Q_EMIT messageEvent(event);
        return true;
    }
    if (type.startsWith(QLatin1String("group_")) || type.startsWith(QLatin1String("create_group_")) ||
        type.startsWith(QLatin1String("join_requests_")) || groupTypes.contains(type)) {
        if (type == QLatin1String("group_members_response")) {
            const QString id = extractConversationId(event).value_or(QString());
            QVariantMap columns;
            if (!id.isEmpty()) {
                if (event.contains("muteAll")) {
                    columns.insert("mute_all", event.value("muteAll").typeId() == QMetaType::Bool &&
                                                   event.value("muteAll").toBool());
                }
                if (event.contains("blockLinks")) {
                    columns.insert("block_links", event.value("blockLinks").typeId() == QMetaType::Bool &&
                                                      event.value("blockLinks").toBool());
                }
            }
            if (!columns.isEmpty()) {
                spawn(db().conversations().updateConversation(id, columns), QStringLiteral("group member settings"));
            }
        }
        Q_EMIT groupEvent(event);
        return true;
    }
    if (type.startsWith(QLatin1String("wallet_"))) {
        Q_EMIT walletEvent(event);
        return true;
    }
    if (type == QLatin1String("active_sessions_response") || type == QLatin1String("session_terminated") ||
        type == QLatin1String("all_other_sessions_terminated")) {
        Q_EMIT sessionEvent(event);
        return true;
    }
    if (type == QLatin1String("pin_message_success") || type == QLatin1String("unpin_message_success")) {
        Q_EMIT pinResultEvent(event);
        return true;
    }
    if (type == QLatin1String("userInfo_response") || type == QLatin1String("userInfo")) {
        Q_EMIT userInfoEvent(event);
        return true;
    }
    if (type == QLatin1String("profile_updated")) {
        Q_EMIT messageEvent(event);
        return true;
    }
    return false;
}

void WsClient::requestConversationList() { sendMap({{"type", "v3_conversation_list"}, {"limit", 20}}); }

void WsClient::sendCheckPendingCall() { sendMap({{"type", "check_pending_call"}}); }

}  // namespace qv
