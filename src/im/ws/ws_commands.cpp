#include <QJsonArray>
#include <algorithm>
#include <QUuid>
#include <utility>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "data/db/im_database.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_frame_text.h"

namespace qv {

namespace {

QJsonValue textOrNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

}  // namespace

QString WsClient::sendChatMessage(ChatMessageArgs args) {
    const QString clientId = args.clientMessageId && !args.clientMessageId->isEmpty()
                                 ? *args.clientMessageId
                                 : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QVariantMap command = chatMessageFrame(clientId, args);
    const QString text = chatMessageFrameText(command);
    inFlight_.insert(clientId, command);
    awaitingOutboxWrite_.insert(clientId);
    outbound_.push_back({clientId, text, false});
    // No acknowledgement within the time-out: the message is marked failed
    // in the outbox so that the chat page can offer a retry.
    sendTimeouts_[clientId] =
        Clock::instance().singleShot(sendTimeoutMs_, [this, clientId] { handleSendTimeout(clientId); });
    const qint64 sentAt = std::max(Clock::instance().nowMs(), lastOutboxSentAt_ + 1);
    lastOutboxSentAt_ = sentAt;
    // The task starts at once and, before its first wait, puts the row into
    // the store's outbox journal with one plain file write: when this
    // returns the message survives a kill, while the store's own write (and
    // the frame behind it) still waits its turn on the database thread. A
    // synchronous hand-over to that thread instead would stall the key
    // press behind whatever job runs there (a whole sync page) and could
    // not wait for an exclusive lease held across awaits on this thread.
    spawn(writeOutboxRow(clientId, command, text, sentAt, args.senderId.value_or(QString()), args.replyToJson),
          QStringLiteral("chat message"));
    return clientId;
}

QCoro::Task<void> WsClient::writeOutboxRow(QString clientMessageId, QVariantMap command, QString text, qint64 sentAt,
                                           QString senderId, std::optional<QString> replyToJson) {
    auto alive = alive_;
    QString failure;
    try {
        PendingMessageOptions options;
        options.senderId = senderId.isEmpty() ? std::nullopt : std::optional<QString>(senderId);
        options.replyToJson = replyToJson;
        options.sentAt = sentAt;
        co_await db().outbox().savePendingMessage(clientMessageId, command.value("conversationId").toString(),
                                                  command.value("content").toString(),
                                                  command.value("contentType").toInt(), text, options);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!*alive) {
        co_return;
    }
    awaitingOutboxWrite_.remove(clientMessageId);
    if (cancelledBeforeOutboxWrite_.remove(clientMessageId)) {
        co_await removeOutboxRow(clientMessageId);
        if (!*alive) {
            co_return;
        }
    }
    if (!failure.isEmpty()) {
        // Without a row the message cannot be replayed later; it still
        // leaves now, in its place in the order.
        consoleLog(QStringLiteral("[WS] save pending failed before send: ") + failure + QStringLiteral("\n(no stack)"));
    }
    for (OutboundChat& entry : outbound_) {
        if (entry.clientMessageId == clientMessageId) {
            entry.ready = true;
            break;
        }
    }
    releaseOutbound();
}

void WsClient::releaseOutbound() {
    while (!outbound_.empty() && outbound_.front().ready) {
        const OutboundChat entry = outbound_.front();
        outbound_.pop_front();
        // An acknowledged, refused, timed-out or reset message stays unsent.
        if (inFlight_.contains(entry.clientMessageId)) {
            transmitChat(entry.clientMessageId, entry.text);
        }
    }
}

void WsClient::transmitChat(const QString& clientMessageId, const QString& text) {
    if (!isConnected()) {
        send(text);  // logs the drop; the outbox row waits for the replay
        return;
    }
    if (!authenticated_ || chatGateOpenOn_ != connectionGeneration_) {
        heldChats_.append({text, clientMessageId});
        consoleLog(QStringLiteral("[WS] chat message held until the outbox replay | held=%1").arg(heldChats_.size()));
        return;
    }
    writeChat(clientMessageId, text);
}

void WsClient::writeChat(const QString& clientMessageId, const QString& text) {
    sentOnConnection_.insert(clientMessageId, connectionGeneration_);
    inboundAtWrite_.insert(clientMessageId, inboundEvents_);
    sendRaw(text);
}

void WsClient::openChatGate(quint64 connection) {
    if (connection != connectionGeneration_ || !isAuthenticated()) {
        return;
    }
    chatGateOpenOn_ = connection;
    const QList<QueuedFrame> held = std::exchange(heldChats_, {});
    for (const QueuedFrame& frame : held) {
        // Answered meanwhile, or already sent by the replay.
        const auto sentOn = sentOnConnection_.constFind(frame.chatClientId);
        if (!inFlight_.contains(frame.chatClientId) || (sentOn != sentOnConnection_.cend() && *sentOn == connection)) {
            continue;
        }
        writeChat(frame.chatClientId, frame.text);
    }
}

QCoro::Task<void> WsClient::settleOutboxRow(QString clientMessageId, bool answered) {
    auto alive = alive_;
    settling_.insert(clientMessageId);
    try {
        if (answered) {
            co_await db().outbox().deletePendingMessage(clientMessageId);
        } else {
            co_await db().outbox().updatePendingSendStatus(clientMessageId, 1);
        }
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[WS] outbox row update failed: ") + QString::fromUtf8(e.what()));
    }
    if (*alive) {
        settling_.remove(clientMessageId);
    }
}

void WsClient::settleDeliveredCopies(const QString& type, const QVariantMap& event) {
    const QString me = signedInUserId();
    if (me.isEmpty()) {
        return;
    }
    QStringList ids;
    QSet<QString> seen;
    const auto take = [&](const QVariant& value) {
        if (value.typeId() != QMetaType::QVariantMap) {
            return;
        }
        const QVariantMap message = value.toMap();
        const QVariant clientId = message.value(QStringLiteral("clientMessageId"));
        const QVariant sender = message.value(QStringLiteral("senderId"));
        if (clientId.isNull() || sender.isNull() || sender.toString() != me) {
            return;
        }
        const QString id = clientId.toString();
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    const QVariant data = event.value(QStringLiteral("data"));
    if (type == QLatin1String("v3_batch_sync_response")) {
        for (const QVariant& entry : data.toList()) {
            for (const QVariant& message : entry.toMap().value(QStringLiteral("data")).toList()) {
                take(message);
            }
        }
    } else if (data.typeId() == QMetaType::QVariantList) {
        for (const QVariant& message : data.toList()) {
            take(message);
        }
    } else {
        take(data);
    }
    if (ids.isEmpty()) {
        return;
    }
    for (const QString& id : ids) {
        forgetChat(id);
    }
    spawn(settleDeliveredRows(ids), QStringLiteral("delete delivered outbox rows"));
}

QCoro::Task<void> WsClient::settleDeliveredRows(QStringList clientMessageIds) {
    auto alive = alive_;
    for (const QString& id : clientMessageIds) {
        settling_.insert(id);
    }
    try {
        co_await db().outbox().deletePendingMessages(clientMessageIds);
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[WS] outbox row update failed: ") + QString::fromUtf8(e.what()));
    }
    if (*alive) {
        for (const QString& id : clientMessageIds) {
            settling_.remove(id);
        }
    }
}

void WsClient::forgetChat(const QString& clientMessageId) {
    inFlight_.remove(clientMessageId);
    sentOnConnection_.remove(clientMessageId);
    inboundAtWrite_.remove(clientMessageId);
    sendTimeouts_.erase(clientMessageId);
}

bool WsClient::cancelChatMessage(const QString& clientMessageId) {
    if (clientMessageId.isEmpty()) {
        return false;
    }
    const bool written = sentOnConnection_.contains(clientMessageId);
    forgetChat(clientMessageId);
    timedOutOn_.remove(clientMessageId);
    if (awaitingOutboxWrite_.contains(clientMessageId)) {
        // The row's own write is still running: it deletes the row once done.
        cancelledBeforeOutboxWrite_.insert(clientMessageId);
    } else {
        spawn(removeOutboxRow(clientMessageId), QStringLiteral("cancel chat message"));
    }
    ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("send cancelled"),
                              {{"tempId", clientMessageId}, {"written", written}});
    return written;
}

QCoro::Task<void> WsClient::removeOutboxRow(QString clientMessageId) {
    try {
        co_await db().outbox().deletePendingMessage(clientMessageId);
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[WS] outbox row delete failed: ") + QString::fromUtf8(e.what()));
    }
}

void WsClient::handleSendTimeout(const QString& clientMessageId) {
    sendTimeouts_.erase(clientMessageId);
    if (!inFlight_.contains(clientMessageId)) {
        return;
    }
    if (!isAuthenticated()) {
        // Not refused, only not sent yet: it waits for the next connection,
        // whose replay sends it and starts its time-out again.
        return;
    }
    if (const auto on = sentOnConnection_.constFind(clientMessageId); on != sentOnConnection_.cend()) {
        timedOutOn_.insert(clientMessageId, {*on, inboundAtWrite_.value(clientMessageId)});
    }
    forgetChat(clientMessageId);
    ImLogger::instance().warn(QStringLiteral("IM_MSG"), QStringLiteral("send timed out"),
                              {{"tempId", clientMessageId}});
    spawn(settleOutboxRow(clientMessageId, false), QStringLiteral("mark outbox failed"));
    Q_EMIT messageEvent(
        {{"type", "message_send_failed"},
         {"data", QVariantMap{{"clientMessageId", clientMessageId},
                              {"code", "timeout"},
                              {"message", QStringLiteral("no acknowledgement within %1 ms").arg(sendTimeoutMs_)}}}});
}

void WsClient::sendMessageForward(const QString& messageId, const QString& toConversationId) {
    send(OrderedJson()
             .add("type", "message_forward")
             .add("messageId", messageId)
             .add("toConversationId", toConversationId)
             .text());
}

void WsClient::sendMessageRecall(const QString& messageId) {
    ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("recall ws sent"), {{"msgId", messageId}});
    send(OrderedJson().add("type", "message_recall").add("messageId", messageId).text());
}

void WsClient::sendMessageDelete(const QString& messageId, bool forAll) {
    send(OrderedJson().add("type", "message_delete").add("messageId", messageId).add("forAll", forAll).text());
}

void WsClient::sendPinMessage(const QString& conversationId, const QString& messageId) {
    send(OrderedJson()
             .add("type", "pin_message")
             .add("conversationId", conversationId)
             .add("messageId", messageId)
             .text());
}

void WsClient::sendUnpinMessage(const QString& conversationId, const QString& messageId) {
    send(OrderedJson()
             .add("type", "unpin_message")
             .add("conversationId", conversationId)
             .add("messageId", messageId)
             .text());
}

void WsClient::sendTypingStatus(const QString& conversationId) {
    send(OrderedJson().add("type", "typing_status").add("conversationId", conversationId).text());
}

void WsClient::sendPresenceQuery(const QString& targetUserId) {
    send(OrderedJson().add("type", "presence_query").add("targetUserId", targetUserId).text());
}

void WsClient::sendQueryMessages(const QString& conversationId, std::optional<qint64> beforeSeqId, int maxCount) {
    ImLogger::instance().info(QStringLiteral("IM_SYNC"), QStringLiteral("v3_query_messages request"),
                              {{"convId", conversationId},
                               {"beforeSeqId", beforeSeqId ? QVariant(*beforeSeqId) : QVariant()},
                               {"maxCount", maxCount}});
    OrderedJson json;
    json.add("type", "v3_query_messages")
        .add("conversationId", conversationId)
        .add("maxCount", maxCount)
        .add("descending", true);
    if (beforeSeqId) {
        json.add("beforeSeqId", *beforeSeqId);
    }
    send(json.text());
}

void WsClient::sendQueryRecentMessages(const QString& conversationId, int maxCount) {
    ImLogger::instance().info(QStringLiteral("IM_SYNC"), QStringLiteral("v3_query_messages request (recent)"),
                              {{"convId", conversationId}, {"maxCount", maxCount}});
    send(OrderedJson()
             .add("type", "v3_query_messages")
             .add("conversationId", conversationId)
             .add("maxCount", maxCount)
             .add("descending", true)
             .text());
}

void WsClient::sendCreateGroup(const QString& name, const QStringList& memberIds, std::optional<QString> avatarUrl,
                               int joinMode, int maxMembers) {
    OrderedJson json;
    json.add("type", "create_group").add("name", name).add("memberIds", QJsonArray::fromStringList(memberIds));
    if (avatarUrl) {
        json.add("avatarUrl", *avatarUrl);
    }
    json.add("joinMode", joinMode).add("maxMembers", maxMembers);
    send(json.text());
}

void WsClient::sendSearchGroups(const QString& keyword) {
    send(OrderedJson().add("type", "search_groups").add("keyword", keyword).text());
}

void WsClient::sendGroupApplyJoin(const QString& conversationId, const QString& message) {
    send(OrderedJson()
             .add("type", "group_apply_join")
             .add("conversationId", conversationId)
             .add("message", message)
             .text());
}

void WsClient::sendGetGroupMembers(const QString& conversationId) {
    send(OrderedJson().add("type", "get_group_members").add("conversationId", conversationId).text());
}

void WsClient::sendGetJoinRequests(const QString& conversationId) {
    send(OrderedJson().add("type", "get_join_requests").add("conversationId", conversationId).text());
}

void WsClient::sendGroupUpdate(const QString& conversationId, std::optional<QString> name,
                               std::optional<QString> avatarUrl) {
    OrderedJson json;
    json.add("type", "group_update").add("conversationId", conversationId);
    if (name) {
        json.add("name", *name);
    }
    if (avatarUrl) {
        json.add("avatarUrl", *avatarUrl);
    }
    send(json.text());
}

void WsClient::sendGroupUpdateMyNickname(const QString& conversationId, std::optional<QString> nickname) {
    send(OrderedJson()
             .add("type", "group_update_my_nickname")
             .add("conversationId", conversationId)
             .add("nickname", textOrNull(nickname))
             .text());
}

void WsClient::sendGroupUpdateRemark(const QString& conversationId, std::optional<QString> remark) {
    send(OrderedJson()
             .add("type", "group_update_remark")
             .add("conversationId", conversationId)
             .add("remark", textOrNull(remark))
             .text());
}

void WsClient::sendGroupSetAnnouncement(const QString& conversationId, const QString& content) {
    send(OrderedJson()
             .add("type", "group_set_announcement")
             .add("conversationId", conversationId)
             .add("content", content)
             .text());
}

void WsClient::sendGroupDeleteAnnouncement(const QString& conversationId, const QString& announcementId) {
    send(OrderedJson()
             .add("type", "group_delete_announcement")
             .add("conversationId", conversationId)
             .add("announcementId", announcementId)
             .text());
}

void WsClient::sendGroupSaveToContacts(const QString& conversationId, bool save) {
    send(OrderedJson()
             .add("type", "group_save_to_contacts")
             .add("conversationId", conversationId)
             .add("save", save)
             .text());
}

void WsClient::sendGroupSetHistoryVisible(const QString& conversationId, bool value) {
    send(OrderedJson()
             .add("type", "group_set_history_visible")
             .add("conversationId", conversationId)
             .add("value", value)
             .text());
}

void WsClient::sendGroupSetMuteAll(const QString& conversationId, bool mute) {
    send(
        OrderedJson().add("type", "group_set_mute_all").add("conversationId", conversationId).add("mute", mute).text());
}

void WsClient::sendGroupSetBlockLinks(const QString& conversationId, bool block) {
    send(OrderedJson()
             .add("type", "group_set_block_links")
             .add("conversationId", conversationId)
             .add("block", block)
             .text());
}

void WsClient::sendGroupSetJoinMode(const QString& conversationId, int mode) {
    send(OrderedJson()
             .add("type", "group_set_join_mode")
             .add("conversationId", conversationId)
             .add("mode", mode)
             .text());
}

void WsClient::sendGroupSetAddFriendMode(const QString& conversationId, int mode) {
    send(OrderedJson()
             .add("type", "group_set_add_friend_mode")
             .add("conversationId", conversationId)
             .add("mode", mode)
             .text());
}

void WsClient::sendGroupInvite(const QString& conversationId, const QStringList& memberIds) {
    send(OrderedJson()
             .add("type", "group_invite")
             .add("conversationId", conversationId)
             .add("memberIds", QJsonArray::fromStringList(memberIds))
             .text());
}

void WsClient::sendGroupTransferOwner(const QString& conversationId, const QString& newOwnerId) {
    send(OrderedJson()
             .add("type", "group_transfer_owner")
             .add("conversationId", conversationId)
             .add("newOwnerId", newOwnerId)
             .text());
}

void WsClient::sendGroupSetAdmin(const QString& conversationId, const QString& targetId, bool isAdmin) {
    send(OrderedJson()
             .add("type", "group_set_admin")
             .add("conversationId", conversationId)
             .add("targetId", targetId)
             .add("isAdmin", isAdmin)
             .text());
}

void WsClient::sendGroupMuteMember(const QString& conversationId, const QString& targetId, bool mute) {
    send(OrderedJson()
             .add("type", "group_mute_member")
             .add("conversationId", conversationId)
             .add("targetId", targetId)
             .add("mute", mute)
             .text());
}

void WsClient::sendGroupKick(const QString& conversationId, const QString& targetId) {
    send(
        OrderedJson().add("type", "group_kick").add("conversationId", conversationId).add("targetId", targetId).text());
}

void WsClient::sendGroupKickInactive(const QString& conversationId, const QStringList& userIds) {
    send(OrderedJson()
             .add("type", "group_kick_inactive")
             .add("conversationId", conversationId)
             .add("userIds", QJsonArray::fromStringList(userIds))
             .text());
}

void WsClient::sendGroupApproveJoin(const QString& requestId) {
    send(OrderedJson().add("type", "group_approve_join").add("requestId", requestId).text());
}

void WsClient::sendGroupRejectJoin(const QString& requestId) {
    send(OrderedJson().add("type", "group_reject_join").add("requestId", requestId).text());
}

void WsClient::sendGroupQuit(const QString& conversationId) {
    send(OrderedJson().add("type", "group_quit").add("conversationId", conversationId).text());
}

void WsClient::sendGroupDisband(const QString& conversationId) {
    send(OrderedJson().add("type", "group_disband").add("conversationId", conversationId).text());
}

}  // namespace qv
