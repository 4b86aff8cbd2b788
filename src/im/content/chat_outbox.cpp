/*
 * Keeps a chat's outgoing messages from the moment they are sent until the server confirms or
 * refuses them. A send builds a pending entry under a fresh client id, puts it in the list (or
 * gives it to the sink), hands the content to the transport and, without a sink, starts a
 * time-out. Transport events come back through onMessageEvent, which finds the entry by that
 * client id and replaces it or marks it failed. These steps share the list, the timers and the
 * highest confirmed sequence number, which each re-sort renews. After dispose() sends are turned
 * down, while store updates still run.
 */
#include "im/content/chat_outbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"
#include "im/content/media_content.h"
#include "im/content/message_text.h"

namespace qv {
namespace {

const QString kClientId = QStringLiteral("clientMessageId");

qint64 seqOf(const QVariantMap& m) { return toIntOr(m.value(QStringLiteral("seqId"))); }

// The sequence number alone decides this. A timed-out or refused entry keeps PENDING_SEQ_ID next
// to its sendFailed flag, so it still counts as pending.
bool isPending(const QVariantMap& m) { return seqOf(m) == PENDING_SEQ_ID; }

// The order of the keys is their priority: an absent or empty value passes the turn to the next
// key, and none is returned when all are empty.
std::optional<QString> firstPresent(const QVariantMap& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString value = toStringOrEmpty(map.value(QLatin1String(key)));
        if (!value.isEmpty()) return value;
    }
    return std::nullopt;
}

}  // namespace

ChatOutbox::ChatOutbox(std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> store,
                       QVariantMap conversation, std::optional<QString> conversationId, QString myUserId,
                       QObject* parent)
    : QObject(parent),
      transport_(std::move(transport)),
      store_(std::move(store)),
      conversation_(std::move(conversation)),
      conversationId_(std::move(conversationId)),
      myUserId_(std::move(myUserId)) {
    // The handler holds a guarded pointer, which turns null when the outbox is destroyed, so an
    // event delivered after that does nothing.
    QPointer<ChatOutbox> self(this);
    events_ = transport_->messageEvents(this, [self](QVariantMap event) {
        if (self) self->onMessageEvent(event);
    });
}

ChatOutbox::~ChatOutbox() { dispose(); }

void ChatOutbox::clearDraft(const QString& conversationId) {
    spawn(store_->saveDraft(conversationId, QString()), QStringLiteral("clear draft"));
}

// From here on another list owns the entries: new ones go to the sink, and this outbox no longer
// hears events or runs time-outs. What it held is dropped, not passed on, so a caller who needs
// those entries must take them before this call.
void ChatOutbox::handEntriesTo(EntrySink sink) {
    sink_ = std::move(sink);
    QObject::disconnect(events_);
    timers_.clear();
    messages_.clear();
    maxConfirmedSeqId_ = 0;
}

void ChatOutbox::addPending(const QVariantMap& entry) {
    if (sink_) {
        sink_(entry);
        return;
    }
    mergeMessages({entry});
    refresh();
}

// Called by the destructor and open to earlier calls; a repeat changes nothing. The timers go here
// because their callbacks capture this directly, without the guard the event handler has.
void ChatOutbox::dispose() {
    disposed_ = true;
    timers_.clear();
    QObject::disconnect(events_);
}

int ChatOutbox::indexOfClientMessageId(const QString& clientMessageId) const {
    // An entry without a client id reads as an empty string, so an empty search would otherwise
    // match the first such entry.
    if (clientMessageId.isEmpty()) return -1;
    for (int i = 0; i < messages_.size(); ++i) {
        if (toStringOrEmpty(messages_.at(i).toMap().value(kClientId)) == clientMessageId) return i;
    }
    return -1;
}

std::optional<QVariantMap> ChatOutbox::findByClientMessageId(const QString& clientMessageId) const {
    const int i = indexOfClientMessageId(clientMessageId);
    return i < 0 ? std::nullopt : std::optional<QVariantMap>(messages_.at(i).toMap());
}

qint64 ChatOutbox::maxConfirmedSeqId(const QVariantList& messages) {
    qint64 best = 0;
    for (const QVariant& value : messages) {
        const QVariantMap m = value.toMap();
        // A pending entry carries a marker instead of a server number, and a previewSeed entry is
        // not counted either. With nothing confirmed the result is 0.
        if (isPending(m) || isTrue(m.value(QStringLiteral("previewSeed")))) continue;
        best = std::max(best, seqOf(m));
    }
    return best;
}

void ChatOutbox::resortMessages() {
    maxConfirmedSeqId_ = maxConfirmedSeqId(messages_);
    std::stable_sort(messages_.begin(), messages_.end(), [](const QVariant& a, const QVariant& b) {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        const qint64 sa = seqOf(ma);
        const qint64 sb = seqOf(mb);
        // Highest number first: 10, 12, 11 become 12, 11, 10, and the confirmed maximum is 12.
        // Equal numbers, as pending entries have, are ordered by the later createdAt, and full
        // ties keep their list order.
        if (sa != sb) return sa > sb;
        return toIntOr(ma.value(QStringLiteral("createdAt"))) > toIntOr(mb.value(QStringLiteral("createdAt")));
    });
}

// Each incoming message replaces the entry it belongs to or joins as a new one. The client id is
// tried first, but only a still pending entry is replaced that way; otherwise the message id
// decides, so a confirmed message delivered twice stays one entry. A message with an empty id and
// no pending match is added as new. The whole map is replaced, so fields that were only on the old
// entry are lost.
void ChatOutbox::mergeMessages(const QVariantList& incoming) {
    for (const QVariant& value : incoming) {
        const QVariantMap m = value.toMap();
        int at = -1;
        const QString clientId = toStringOrEmpty(m.value(kClientId));
        const int byClient = indexOfClientMessageId(clientId);
        if (byClient >= 0 && isPending(messages_.at(byClient).toMap())) {
            at = byClient;
        } else {
            const QString id = toStringOrEmpty(m.value(QStringLiteral("id")));
            for (int i = 0; i < messages_.size() && !id.isEmpty(); ++i) {
                if (toStringOrEmpty(messages_.at(i).toMap().value(QStringLiteral("id"))) == id) {
                    at = i;
                    break;
                }
            }
        }
        if (at >= 0) {
            messages_[at] = m;
        } else {
            // At the newest end, so that entries created in the same
            // millisecond keep the order they were written in.
            messages_.prepend(m);
        }
    }
    resortMessages();
}

void ChatOutbox::refresh() {
    if (!disposed_) Q_EMIT messagesChanged();
}

void ChatOutbox::toast(const QString& message, const QString& type) {
    if (!disposed_) Q_EMIT toastRequested(message, type);
}

void ChatOutbox::setReplyTarget(std::optional<QVariantMap> target) {
    // An empty map means no reply target, so it is folded into none before the comparison;
    // replacing none with an empty map then emits no signal.
    if (target && target->isEmpty()) target.reset();
    if (target == replyTarget_) return;
    replyTarget_ = std::move(target);
    if (!disposed_) Q_EMIT replyTargetChanged();
}

std::optional<MentionInsertion> ChatOutbox::insertMention(const QString& userId, const QString& name,
                                                          const QString& text, int selectionStart, int selectionEnd) {
    if (!isGroup() || userId.isEmpty()) {
        return std::nullopt;
    }
    // The member's id is recorded only when the insertion gave a result, so a failed insertion
    // leaves the collected mentions as they were.
    auto result = insertMentionText(text, selectionStart, selectionEnd, name);
    if (result) {
        mentions_.append(userId);  // appended again when already there
        refresh();
    }
    return result;
}

bool ChatOutbox::isGroup() const { return toIntOr(conversation_.value(QStringLiteral("type"))) == 1; }

bool ChatOutbox::checkCanMessagePeer() {
    const qint64 type = toIntOr(conversation_.value(QStringLiteral("type")));
    // Conversations of type 1 (a group, see isGroup) and type 2 need no friendship; for every
    // other type the isFriend field decides, and a missing field must not be mistaken for a
    // network failure: it goes through the same test.
    if (type == 1 || type == 2 || isTrue(conversation_.value(QStringLiteral("isFriend")))) {
        return true;
    }
    QStringList keys = conversation_.keys();
    keys.sort();
    ImLogger::instance().warn("FRIEND_CHECK", "not friend blocked send",
                              {{"userId", conversation_.value(QStringLiteral("userId"))},
                               {"type", conversation_.value(QStringLiteral("type"))},
                               {"isFriend", conversation_.value(QStringLiteral("isFriend"))},
                               {"keys", keys}});
    toast(QStringLiteral("对方不是你的好友，请先添加对方为好友后再尝试"), QStringLiteral("warning"));
    return false;
}

ChatOutbox::SendOutcome ChatOutbox::sendInputText(const QString& text, bool composing) {
    if (composing || text.trimmed().isEmpty()) {
        return SendOutcome::ignored;
    }
    // QString counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two towards the limit.
    if (text.size() > kMaxTextLength) {
        toast(QStringLiteral("消息过长,请精简到 5000 字以内"), QStringLiteral("warning"));
        return SendOutcome::refused;
    }
    const SendOutcome outcome = sendText(text);
    // The draft is cleared for a sent text only, so a refused text keeps its saved draft. Sent
    // here means queued with a pending entry, not yet confirmed by the server.
    if (outcome == SendOutcome::sent && conversationId_) {
        clearDraft(*conversationId_);
    }
    return outcome;
}

// Each refusal is logged with the text's length only, never the text.
bool ChatOutbox::refusesText(const QString& text) {
    const QString convId = conversationId_.value_or(QString());
    const qsizetype contentLen = text.size();
    // The first refusal wins, so the user sees one toast. This branch shows none itself because
    // checkCanMessagePeer already did.
    if (!checkCanMessagePeer()) {
        ImLogger::instance().warn("IM_MSG", "send rejected: not friend",
                                  {{"convId", convId}, {"isGroup", isGroup()}, {"contentLen", contentLen}});
        return true;
    }
    if (containsHtmlTag(text)) {
        ImLogger::instance().warn("IM_MSG", "send rejected: contains html",
                                  {{"convId", convId}, {"isGroup", isGroup()}, {"contentLen", contentLen}});
        toast(QStringLiteral("消息中不能包含HTML代码"), QStringLiteral("info"));
        return true;
    }
    if (isGroup() && blockLinks_ && containsLinkForGroupBlock(text)) {
        ImLogger::instance().warn("IM_MSG", "send rejected: group blocks links",
                                  {{"convId", convId}, {"contentLen", contentLen}});
        toast(QStringLiteral("本群禁止发送链接"), QStringLiteral("info"));
        return true;
    }
    // This test comes last, so the refusals above may log an empty conversation id. sendText
    // relies on it: it dereferences conversationId_ once this method has returned false.
    if (!conversationId_) {
        ImLogger::instance().warn("IM_MSG", "send rejected: convId null",
                                  {{"isGroup", isGroup()},
                                   {"contactType", conversation_.value(QStringLiteral("type"))},
                                   {"contentLen", contentLen}});
        toast(QStringLiteral("会话异常，无法发送消息"), QStringLiteral("info"));
        return true;
    }
    return false;
}

// Refusals keep the typed text in the input: the user may fix and resend
// it, and nothing was sent that would make the text redundant.
ChatOutbox::SendOutcome ChatOutbox::sendText(const QString& text) {
    if (disposed_ || text.trimmed().isEmpty()) {
        return SendOutcome::ignored;
    }
    if (refusesText(text)) {
        return SendOutcome::refused;
    }
    const QString convId = *conversationId_;
    const qsizetype contentLen = text.size();
    const QString tempId = generateUuidV4();
    // Taking the target out of the member makes it serve one message; the next text starts without
    // a reply. It happens after the refusals, so a refused text keeps its target.
    const std::optional<QVariantMap> target = std::exchange(replyTarget_, std::nullopt);
    if (target) Q_EMIT replyTargetChanged();
    const QString targetId = target ? toStringOrEmpty(target->value(QStringLiteral("id"))) : QString();
    ImLogger::instance().info("IM_MSG", "send start",
                              {{"tempId", tempId},
                               {"convId", convId},
                               {"contentType", MessageContentType::text},
                               {"contentLen", contentLen},
                               {"hasReply", !targetId.isEmpty()}});

    // The same generated id serves as message id and client id. The client id is what ties a later
    // acknowledgement, refusal or time-out to this entry, since the server's own id is not known
    // yet.
    QVariantMap entry{{QStringLiteral("id"), tempId},
                      {kClientId, tempId},
                      {QStringLiteral("text"), text},
                      {QStringLiteral("contentType"), MessageContentType::text},
                      {QStringLiteral("senderId"), myUserId_},
                      {QStringLiteral("isMe"), true},
                      {QStringLiteral("seqId"), PENDING_SEQ_ID},
                      {QStringLiteral("createdAt"), Clock::instance().nowMs()},
                      {QStringLiteral("failedAtMaxSeqId"), maxConfirmedSeqId_},
                      {QStringLiteral("time"), QStringLiteral("刚刚")}};
    std::optional<QString> replyJson;
    // One record feeds both the local entry and the JSON sent along, so the quote shown here
    // matches the one that goes out.
    if (target) {
        const QVariantMap record = replyRecord(*target);
        entry.insert(QStringLiteral("replyTo"), record);
        replyJson =
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact));
    }
    const QStringList mentions = std::exchange(mentions_, QStringList{});
    if (!mentions.isEmpty()) {
        // Kept on the entry so that a resend names the same members.
        entry.insert(QStringLiteral("mentions"), mentions);
    }
    // The entry must be in place before the transport is called: an acknowledgement that finds no
    // entry with its client id is dropped, and the message would then stay pending until its
    // time-out.
    addPending(entry);

    ChatSendOptions options;
    options.contentType = MessageContentType::text;
    options.clientMessageId = tempId;
    options.mentions = mentions;
    options.senderId = myUserId_;
    options.replyToJson = replyJson;
    if (!targetId.isEmpty()) options.replyToMessageId = targetId;
    try {
        transport_->sendChatMessage(convId, text, options);
        ImLogger::instance().info("IM_MSG", "send ws queued", {{"tempId", tempId}, {"convId", convId}});
    } catch (const std::exception& e) {
        // The entry stays; its time-out turns it into a failed entry to resend.
        ImLogger::instance().error("IM_MSG", "send failed",
                                   {{"tempId", tempId}, {"errorMsg", QString::fromUtf8(e.what())}});
        consoleLog(QStringLiteral("[SEND] sendChatMessage failed: ") + QString::fromUtf8(e.what()));
    }
    // With a sink the entry is not in this list, so a timer here could not find it to see whether
    // it was acknowledged and would mark its stored row as failed regardless.
    if (!sink_) {
        startSendTimeout(tempId);
    }
    Q_EMIT scrollToNewestRequested();
    return SendOutcome::sent;
}

bool ChatOutbox::sendSticker(const QVariantMap& sticker) {
    const QJsonObject content{{QStringLiteral("url"), toStringOrEmpty(sticker.value(QStringLiteral("original_url")))}};
    return sendContent(QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)),
                       MessageContentType::sticker, true);
}

bool ChatOutbox::sendDice() {
    return sendContent(QStringLiteral("{\"type\":\"dice\"}"), MessageContentType::sticker, false);
}

// The shared path of stickers and dice. It returns false only when nothing was queued, after
// disposal or without a conversation id; a transport error is logged and still returns true,
// leaving the entry to its time-out. The reply target and collected mentions stay for the next
// text. traceGhost adds debug output and does not change the send.
bool ChatOutbox::sendContent(const QString& content, int contentType, bool traceGhost) {
    const QString tempId = generateUuidV4();
    if (disposed_ || !conversationId_) {
        return false;
    }
    const auto pendingCount = [this] {
        return std::count_if(messages_.cbegin(), messages_.cend(),
                             [](const QVariant& m) { return isPending(m.toMap()); });
    };
    if (traceGhost) {
        debugConsolePrint(
            QStringLiteral("[GHOST] sendSticker tempId=%1, msgCount_BEFORE=%2").arg(tempId).arg(messages_.size()));
    }
    const QVariantMap entry{{QStringLiteral("id"), tempId},
                            {kClientId, tempId},
                            {QStringLiteral("text"), content},
                            {QStringLiteral("contentType"), contentType},
                            {QStringLiteral("senderId"), myUserId_},
                            {QStringLiteral("isMe"), true},
                            {QStringLiteral("seqId"), PENDING_SEQ_ID},
                            {QStringLiteral("createdAt"), Clock::instance().nowMs()},
                            {QStringLiteral("failedAtMaxSeqId"), maxConfirmedSeqId_},
                            {QStringLiteral("time"), QStringLiteral("刚刚")}};
    addPending(entry);
    if (traceGhost) {
        debugConsolePrint(QStringLiteral("[GHOST] sendSticker merged, msgCount_AFTER=%1, pendingCount=%2")
                              .arg(messages_.size())
                              .arg(pendingCount()));
    }
    ChatSendOptions options;
    options.contentType = contentType;
    options.clientMessageId = tempId;
    options.senderId = myUserId_;
    try {
        transport_->sendChatMessage(*conversationId_, content, options);
    } catch (const std::exception& e) {
        ImLogger::instance().error("IM_MSG", "send failed",
                                   {{"tempId", tempId}, {"errorMsg", QString::fromUtf8(e.what())}});
    }
    if (!sink_) {
        startSendTimeout(tempId);
    }
    Q_EMIT scrollToNewestRequested();
    return true;
}

// Copies what a quote shows at this moment, so later changes to the quoted message do not alter
// the reply.
QVariantMap ChatOutbox::replyRecord(const QVariantMap& target) const {
    return {{QStringLiteral("messageId"), toStringOrEmpty(target.value(QStringLiteral("id")))},
            {QStringLiteral("senderId"), toStringOrEmpty(target.value(QStringLiteral("senderId")))},
            {QStringLiteral("senderName"), replySenderName(target)},
            {QStringLiteral("content"), textOfMessage(target)},
            {QStringLiteral("contentType"), toIntOr(target.value(QStringLiteral("contentType")))}};
}

QString ChatOutbox::replySenderName(const QVariantMap& target) const {
    const QString name = toStringOrEmpty(target.value(QStringLiteral("senderName")));
    const QString senderId = toStringOrEmpty(target.value(QStringLiteral("senderId")));
    // A senderName equal to the id is no real name, so the search goes on. For example, with name
    // and id both "u7" and a member record holding an empty myNickname and the displayName "Ann",
    // the result is "Ann".
    if (!name.isEmpty() && name != senderId) return name;
    if (!senderId.isEmpty() && groupMembers_.contains(senderId)) {
        if (auto n =
                firstPresent(groupMembers_.value(senderId).toMap(), {"myNickname", "displayName", "display_name"})) {
            return *n;
        }
    }
    if (senderId != myUserId_) {
        if (auto n = firstPresent(conversation_, {"peer_remark", "peerRemark", "name"})) return *n;
    }
    // By now the name is either empty or equal to the id, so the id is the result in both cases.
    return name.isEmpty() ? senderId : name;
}

void ChatOutbox::startSendTimeout(const QString& clientMessageId) {
    if (disposed_) return;
    // A second start under the same id, as for a resend, drops the old timer and gives the message
    // a full new waiting time.
    timers_.erase(clientMessageId);
    timers_[clientMessageId] = Clock::instance().singleShot(kSendTimeoutMs, [this, clientMessageId] {
        const QString id = clientMessageId;  // the timer and its closure go with the next line
        timers_.erase(id);
        const int at = indexOfClientMessageId(id);
        if (at >= 0 && !isPending(messages_.at(at).toMap())) {
            return;  // acknowledged meanwhile
        }
        if (at >= 0) {
            ImLogger::instance().warn("IM_MSG", "send timeout", {{"tempId", id}, {"waitedMs", kSendTimeoutMs}});
            QVariantMap entry = messages_.at(at).toMap();
            // The entry keeps its pending sequence number and client id, so a late acknowledgement
            // can still find and replace it. failedAtMaxSeqId notes the highest confirmed number
            // at the time of failure.
            entry.insert(QStringLiteral("sendFailed"), true);
            entry.insert(QStringLiteral("failedAtMaxSeqId"), maxConfirmedSeqId_);
            entry.remove(QStringLiteral("time"));
            messages_[at] = entry;
            resortMessages();
            refresh();
        }
        // Runs even when the entry is no longer in the list, so the stored row is marked failed
        // too. An acknowledged entry has returned above and does not reach this.
        spawn(store_->updatePendingSendStatus(id, 1), QStringLiteral("outbox status failed"));
    });
}

void ChatOutbox::markSendFailed(const QString& clientMessageId) {
    // The stored status is written before the checks below, so the failure is recorded even when
    // the page is closed or the list does not hold the entry.
    spawn(store_->updatePendingSendStatus(clientMessageId, 1), QStringLiteral("outbox status failed"));
    if (disposed_) return;
    const int at = indexOfClientMessageId(clientMessageId);
    if (at < 0) return;
    QVariantMap entry = messages_.at(at).toMap();
    entry.insert(QStringLiteral("sendFailed"), true);
    entry.insert(QStringLiteral("failedAtMaxSeqId"), maxConfirmedSeqId_);
    entry.remove(QStringLiteral("time"));
    entry.remove(QStringLiteral("uploadProgress"));
    messages_[at] = entry;
    resortMessages();
    refresh();
}

void ChatOutbox::onMessageEvent(const QVariantMap& event) {
    if (disposed_) return;
    const QString type = toStringOrEmpty(event.value(QStringLiteral("type")));
    const bool ack = type == QLatin1String("message_sent_ack");
    const bool incoming = type == QLatin1String("new_message");
    const bool refusal = type == QLatin1String("message_send_failed");
    if (!ack && !incoming && !refusal) return;
    const QVariant dataValue = event.value(QStringLiteral("data"));
    // Anything but a variant map is dropped here, since the ids and the text below are all read
    // from its fields.
    if (dataValue.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap data = dataValue.toMap();
    const QString clientId = toStringOrEmpty(data.value(kClientId));
    const int at = indexOfClientMessageId(clientId);
    // A refusal is matched by client id alone, before the conversation tests, and needs no
    // conversation id. One that arrives for an already confirmed entry is ignored. The timer goes
    // first so that the time-out does not handle the same entry again.
    if (refusal) {
        if (at >= 0 && isPending(messages_.at(at).toMap())) {
            timers_.erase(clientId);
            markSendFailed(clientId);
        }
        return;
    }
    const std::optional<QString> conv = extractConversationId(data);
    if (conv && conversationId_ && *conv != *conversationId_) return;
    // An acknowledgement may lack a conversation id because its client id identifies the entry; a
    // new message without one cannot be placed in a chat.
    if (!conv && !ack) return;
    if (at < 0 && !incoming) return;  // an ack of a message this page does not show

    QVariantMap confirmed = data;
    // The list reads a message's body from text, so a payload that carries it as content is copied
    // over; an existing text is left alone.
    if (!confirmed.contains(QStringLiteral("text"))) {
        confirmed.insert(QStringLiteral("text"), toStringOrEmpty(data.value(QStringLiteral("content"))));
    }
    confirmed.insert(QStringLiteral("isMe"),
                     ack || toStringOrEmpty(data.value(QStringLiteral("senderId"))) == myUserId_);
    if (at >= 0) {
        // Also a late acknowledgement, after the time-out had failed the
        // entry: the server has the message, so it shows as sent.
        timers_.erase(clientId);
        const QVariantMap pending = messages_.at(at).toMap();
        // The confirmed payload replaces the whole entry, which also clears sendFailed. The quote
        // is carried over when the payload has none, or it would vanish from the message on
        // confirmation.
        if (!confirmed.contains(QStringLiteral("replyTo")) && pending.contains(QStringLiteral("replyTo"))) {
            confirmed.insert(QStringLiteral("replyTo"), pending.value(QStringLiteral("replyTo")));
        }
        messages_[at] = confirmed;
        resortMessages();
        // Once confirmed, the message needs no stored pending row any more. A new_message event
        // carrying the client id of a listed entry has the same effect as an acknowledgement.
        spawn(store_->deletePendingMessage(clientId), QStringLiteral("drop outbox row"));
    } else {
        mergeMessages({confirmed});
    }
    refresh();
}

void ChatOutbox::removeLocal(const QString& clientMessageId) {
    // The timer goes before the row is deleted, so the time-out no longer tries to mark this
    // message as failed. The stored row is deleted even after disposal; the list and its signal
    // are left alone then.
    timers_.erase(clientMessageId);
    spawn(store_->deletePendingMessage(clientMessageId), QStringLiteral("drop outbox row"));
    const int at = indexOfClientMessageId(clientMessageId);
    if (at >= 0 && !disposed_) {
        messages_.removeAt(at);
        resortMessages();
        refresh();
    }
}

}  // namespace qv
