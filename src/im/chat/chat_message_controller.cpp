#include "im/chat/chat_message_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/api/feature_hook_records.h"
#include "im/content/chat_outbox.h"

namespace qv {

namespace {

const QString kChatMsg = QStringLiteral("IM_MSG");

QString chatText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

ChatPageHooks chatControllerHooks(ChatMessageController* self) {
    ChatPageHooks h;
    h.onEvent = [self](const QVariantMap& event) { self->onEvent(event); };
    h.groupReadMap = GroupStoreHooks::current().getGroupReadMap;
    return h;
}

}  // namespace

ChatMessageController::ChatMessageController(ChatOpenRequest request, QObject* parent)
    : ChatPageSync(std::move(request), chatControllerHooks(this), parent) {
    // Filled here: the hooks that reach private members of this class.
    hooks_.loadGroupSettings = [this] { loadGroupSettings(); };
    hooks_.adoptStoredConversation = [this](const QVariantMap& row) { adoptStoredConversation(row); };
    hooks_.resetPagingCounter = [this] { syncHops_.reset(); };
    hooks_.requestLoadMore = [this] { requestLoadMore(); };
}

ChatMessageController::~ChatMessageController() {
    if (!disposed_) {
        dispose();
    }
}

void ChatMessageController::setFriendshipCheck(FriendshipCheck check) {
    friendshipCheck_ = std::move(check);
    if (!friendshipCheck_) {
        hooks_.checkFriendship = nullptr;
        return;
    }
    hooks_.checkFriendship = [this](QString peer) { return runFriendshipCheck(std::move(peer)); };
}

QCoro::Task<void> ChatMessageController::runFriendshipCheck(QString peerUserId) {
    auto alive = alive_;
    if (disposed_ || !friendshipCheck_) {
        co_return;
    }
    auto check = friendshipCheck_(request_.conversation, peerUserId);
    const bool isFriend = co_await std::move(check);
    if (!*alive || disposed_) {
        co_return;
    }
    isFriend_ = isFriend;
    request_.conversation.insert(QStringLiteral("isFriend"), isFriend);
    if (outbox_) {
        outbox_->setIsFriend(isFriend);
    }
    notify();
}

void ChatMessageController::start() { spawn(open(), QStringLiteral("open chat")); }

QCoro::Task<void> ChatMessageController::open() {
    auto alive = alive_;
    if (disposed_) {
        co_return;
    }
    subscribeLiveState();
    auto opening = syncOnOpen();
    co_await std::move(opening);
    if (!*alive || disposed_) {
        co_return;
    }
    const qint64 now = Clock::instance().nowMs();
    const auto target = request_.jumpTargetSeqId;
    const bool targetListed = target && std::any_of(messages_.cbegin(), messages_.cend(),
                                                    [&](const ChatMessage& m) { return m.seqId == *target; });
    if (conversationId_ && target && !targetListed) {
        loadingAroundTarget_ = true;
        olderRequest_ = OlderPageRequest{*target + 1, kJumpHistoryCount, true, now};
    } else if (conversationId_ && recentHistorySession_) {
        olderRequest_ = OlderPageRequest{std::nullopt, kRecentHistoryLimit, true, now};
    }
    if (target) {
        jumpToSeq(*target);
    }
    notify();
    Q_EMIT opened();
    if (conversationId_) {
        auto reading = im_.store.getDraft(*conversationId_);
        const std::optional<QString> stored = co_await std::move(reading);
        if (!*alive || disposed_) {
            co_return;
        }
        draft_ = stored.value_or(QString());
        Q_EMIT draftLoaded();
    }
}

void ChatMessageController::disposeSavingDraft(const QString& inputText) {
    if (!disposed_ && conversationId_) {
        MessageStoreHooks store = ImApi::fromHooks().store;
        spawn(store.saveDraft(*conversationId_, inputText.trimmed()), QStringLiteral("save draft"));
    }
    dispose();
}

void ChatMessageController::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    *alive_ = false;
    pendingHistoryConversationId_.reset();
    ImApi im = ImApi::fromHooks();
    im.transport.flushReadPoints();
    if (conversationId_ && im.transport.getActiveConversationId() == conversationId_) {
        im.transport.setActiveConversationId(std::nullopt);
    }
    cancelSubscriptions();
    QObject::disconnect(jumpWatch_);
    typingReset_.cancel();
    jumpGiveUp_.cancel();
    highlightEnd_.cancel();
    // An unconfirmed message lives on in the connection: its time-out,
    // acknowledgement and outbox row do not need the page.
    if (conversationId_) {
        clearStaticStateFor(*conversationId_);
    }
    if (outbox_) {
        outbox_->dispose();
    }
    // A recording that runs while the page goes is discarded.
    cancelRecording();
    // The uploads end as cancelled; their roads mark the outbox rows failed.
    std::map<QString, UploadCancelTokenPtr> uploads;
    uploads.swap(uploadTokens_);
    progressTimes_.clear();
    for (auto& [id, token] : uploads) {
        token->cancel();
    }
}

void ChatMessageController::notify() {
    if (!disposed_) {
        Q_EMIT changed();
        Q_EMIT mentionStateChanged();
    }
}

void ChatMessageController::bumpRevision() {
    if (!disposed_) {
        ChatPageSync::bumpRevision();
        Q_EMIT listChanged();
    }
}

void ChatMessageController::rebuild() {
    if (disposed_) {
        return;
    }
    // The revision first, so that listeners of either signal read the new
    // one and the list model builds its rows once.
    ChatPageSync::bumpRevision();
    Q_EMIT changed();
    Q_EMIT listChanged();
}

void ChatMessageController::toast(const QString& text, const QString& type) {
    if (!disposed_) {
        Q_EMIT toastRequested(text, type);
    }
}

void ChatMessageController::merge(const ChatMessages& incoming) {
    ChatMessages items = incoming;
    if (!removedClientIds_.isEmpty()) {
        // What the user took back stays out, also when the server's copy
        // of a message that had left comes in; that copy is deleted for
        // both sides, so the peer keeps nothing the user removed.
        items.removeIf([this](const ChatMessage& m) {
            const auto it = removedClientIds_.find(m.clientMessageId);
            if (it == removedClientIds_.end()) {
                return false;
            }
            const QString& serverId = m.id;
            if (*it && !m.isPending() && !serverId.isEmpty() && serverId != it.key()) {
                im_.transport.deleteMessage(serverId, true);
                *it = false;
            }
            return true;
        });
    }
    if (!members_.isEmpty()) {
        // Entries made before the member list came (a page read from the
        // store while it was on its way) learn their sender's name and
        // avatar here: the list's own fill ran before they were in it.
        for (ChatMessage& entry : items) {
            fillSenderOf(entry);
        }
    }
    localMaxSeqId_ = qv::mergeMessages(messages_, items, localMaxSeqId_);
}

void ChatMessageController::resortMessages() {
    localMaxSeqId_ = maxConfirmedSeqId(messages_);
    sortMessages(messages_, localMaxSeqId_);
}

QString ChatMessageController::conversationKey() const {
    QString k = chatText(request_.conversation.value(QStringLiteral("conversationId")));
    if (k.isEmpty()) {
        k = chatText(request_.conversation.value(QStringLiteral("id")));
    }
    return k;
}

bool ChatMessageController::belongsHere(const QVariantMap& data) const {
    const QString c = chatText(data.value(QStringLiteral("conversationId")));
    if (c.isEmpty()) {
        return false;
    }
    return c == chatText(request_.conversation.value(QStringLiteral("id"))) ||
           c == chatText(request_.conversation.value(QStringLiteral("conversationId")));
}

int ChatMessageController::indexOfClientMessageId(const QString& clientMessageId) const {
    if (clientMessageId.isEmpty()) {
        return -1;
    }
    for (qsizetype i = 0; i < messages_.size(); ++i) {
        if (messages_.at(i).clientMessageId == clientMessageId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ChatMessageController::markFailed(ChatMessage& entry) const {
    entry.sendFailed = true;
    entry.failedAtMaxSeqId = localMaxSeqId_;
    entry.time.clear();
}

void ChatMessageController::settleOutboxRow(const QString& clientMessageId, bool delivered) {
    MessageStoreHooks store = ImApi::fromHooks().store;
    if (delivered) {
        spawn(store.deletePendingMessage(clientMessageId), QStringLiteral("drop outbox row"));
    } else {
        spawn(store.updatePendingSendStatus(clientMessageId, 1), QStringLiteral("outbox status failed"));
    }
}

ChatMessage ChatMessageController::eventMessageToView(const QVariantMap& payload) const {
    ChatMessageContext context{myUserIdText(), members_, request_.conversation};
    return chatMessageFromEvent(payload, context);
}

QVariantMap ChatMessageController::replyTargetValue() const {
    return outbox_ && outbox_->replyTarget() ? *outbox_->replyTarget() : QVariantMap();
}

void ChatMessageController::setReplyTarget(const QVariantMap& target) {
    if (disposed_) {
        return;
    }
    ensureOutbox()->setReplyTarget(target.isEmpty() ? std::nullopt : std::optional<QVariantMap>(target));
}

// ---- sending ----

ChatOutbox* ChatMessageController::ensureOutbox() {
    if (!outbox_) {
        outbox_ = new ChatOutbox(request_.conversation, conversationId_, myUserIdText(), this);
        // One list: the outbox's pending entries go straight into this one,
        // where acknowledgements, refusals and time-outs settle them.
        outbox_->handEntriesTo([this](const QVariantMap& entry) {
            ChatMessage m = ChatMessage::fromMap(entry);
            m.failedAtMaxSeqId = localMaxSeqId_;
            merge({m});
        });
        connect(outbox_, &ChatOutbox::toastRequested, this,
                [this](const QString& message, const QString& type) { toast(message, type); });
        connect(outbox_, &ChatOutbox::replyTargetChanged, this, &ChatMessageController::notify);
    }
    return outbox_;
}

void ChatMessageController::addMention(const QString& userId) {
    if (disposed_ || userId.isEmpty()) {
        return;
    }
    ensureOutbox()->addMention(userId);
    mentionActive_ = false;
    notify();
}

void ChatMessageController::closeMentionPicker() {
    if (disposed_ || !mentionActive_) {
        return;
    }
    mentionActive_ = false;
    notify();
}

bool ChatMessageController::sendText(const QString& text) {
    if (disposed_) {
        return false;
    }
    ensureOutbox();
    outbox_->setBlockLinks(blockLinks_);
    outbox_->setGroupMembers(memberMap());
    if (outbox_->sendInputText(text, false) != ChatOutbox::SendOutcome::sent) {
        return false;
    }
    rebuild();
    return true;
}

bool ChatMessageController::sendSticker(const QVariantMap& sticker) {
    if (disposed_ || !ensureOutbox()->sendSticker(sticker)) {
        return false;
    }
    rebuild();
    return true;
}

bool ChatMessageController::sendDice() {
    if (disposed_ || !ensureOutbox()->sendDice()) {
        return false;
    }
    rebuild();
    return true;
}

void ChatMessageController::resendMessage(const QString& clientMessageId) {
    if (disposed_ || !conversationId_) {
        return;
    }
    const int at = indexOfClientMessageId(clientMessageId);
    if (at < 0) {
        return;
    }
    ChatMessage& entry = messages_[at];
    if (!entry.sendFailed || !entry.isPending()) {
        return;
    }
    entry.sendFailed = false;
    entry.createdAt = Clock::instance().nowMs();
    const bool reupload = isLocalMediaEntry(entry);
    entry.time = reupload ? QStringLiteral("上传中...") : QStringLiteral("刚刚");
    // A copy: the sort moves the entry.
    const ChatMessage m = entry;
    resortMessages();
    if (reupload) {
        ImLogger::instance().info(kChatMsg, QStringLiteral("send retry"), {{"tempId", clientMessageId}});
        spawn(ImApi::fromHooks().store.updatePendingSendStatus(clientMessageId, 0), QStringLiteral("outbox resend"));
        rebuild();
        spawn(resendWithUpload(clientMessageId, m), QStringLiteral("resend upload"));
        return;
    }
    ChatSendOptions options;
    options.contentType = m.contentType;
    options.clientMessageId = clientMessageId;
    options.senderId = myUserIdText();
    for (const QVariant& id : m.mentions) {
        options.mentions.append(id.toString());
    }
    // The quote goes with the resend, to the server and into the new
    // outbox row, so that the peer sees the message as it was written.
    const QVariantMap reply = m.replyTo.toMap();
    const QString replyId = chatText(reply.value(QStringLiteral("messageId")));
    if (!replyId.isEmpty()) {
        options.replyToMessageId = replyId;
        options.replyToJson =
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(reply)).toJson(QJsonDocument::Compact));
    }
    ImApi im = ImApi::fromHooks();
    im.transport.sendChatMessage(*conversationId_, m.text, options);
    rebuild();
}

bool ChatMessageController::hasSendTimer(const QString& clientMessageId) const {
    return ImApi::fromHooks().transport.hasSendTimeout(clientMessageId);
}

}  // namespace qv
