/*
 * Runs one open conversation: it joins the outbox, media and voice parts to a single message list
 * and signals the view when something changed. open() subscribes, runs the catch-up, handles a
 * jump target and reads the draft; dispose() ends all this and silences notify(), rebuild() and
 * toast(). New entries enter the list through merge(), later changes through the updateOutgoing
 * methods, which rebuild when a change took effect. Coroutines that use members after a wait copy
 * alive_ first and test it on resuming.
 */
#include "im/chat/chat_message_controller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/api/group_channel.h"
#include "im/content/chat_outbox.h"

namespace qv {

namespace {

const QString kChatMsg = QStringLiteral("IM_MSG");

QString chatText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

}  // namespace

// The stores and the transport are moved into the base first, so media_ is given the inherited
// transport_ and messages_; services.transport and services.messages must not be read any more by
// then.
ChatMessageController::ChatMessageController(ChatOpenRequest request, ChatServices services, QObject* parent)
    : ChatPageSync(std::move(request), std::move(services.conversations), std::move(services.transport),
                   std::move(services.messages), std::make_unique<ChatMessageList>(), parent),
      groups_(std::move(services.groups)),
      groupStore_(std::move(services.groupStore)),
      media_(*this, services.media.uploader, services.media.processor, services.media.files, transport_, messages_),
      voice_(*this, media_, services.media.voice, services.media.files) {
    connect(&voice_, &ChatVoiceRecorder::recordingChanged, this, &ChatMessageController::recordingChanged);
    connect(&voice_, &ChatVoiceRecorder::recordingStartSettled, this, &ChatMessageController::recordingStartSettled);
}

ChatMessageController::~ChatMessageController() {
    // The teardown has to run here, while the media, voice and timer members still exist; once the
    // base destructor runs they are gone.
    if (!disposed_) {
        dispose();
    }
}

void ChatMessageController::setFriendshipCheck(FriendshipCheck check) { friendshipCheck_ = std::move(check); }

QCoro::Task<QMap<QString, qint64>> ChatMessageController::loadGroupReadMap(QString conversationId) {
    // Held by the frame: the controller may go while the store works.
    const std::shared_ptr<GroupStore> store = groupStore_;
    // Nothing of the controller is touched after this wait, so no alive_ test follows.
    const QMap<QString, qint64> marks = co_await store->loadReadMap(conversationId);
    co_return QMap<QString, qint64>(marks);
}

QCoro::Task<void> ChatMessageController::checkFriendship(QString peerUserId) {
    // The copy keeps the flag readable after the controller is deleted. On resuming, *alive is
    // tested before disposed_, since disposed_ is a member and may no longer exist.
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
    // Kept in the map as well, because an outbox made later is built from request_.conversation;
    // one that exists already is told directly below.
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
    const bool targetListed = target && std::any_of(list_.entries().cbegin(), list_.entries().cend(),
                                                    [&](const ChatMessage& m) { return m.seqId == *target; });
    // The catch-up did not bring the target in, so an older-page request is noted with *target + 1
    // as its bound: for target 500 that is 501. The recent-history case applies only when this one
    // does not.
    if (conversationId_ && target && !targetListed) {
        loadingAroundTarget_ = true;
        paging_.olderRequest = ChatPaging::OlderPageRequest{*target + 1, kJumpHistoryCount, true, now};
    } else if (conversationId_ && recentHistorySession_) {
        paging_.olderRequest = ChatPaging::OlderPageRequest{std::nullopt, kRecentHistoryLimit, true, now};
    }
    if (target) {
        jumpToSeq(*target);
    }
    notify();
    Q_EMIT opened();
    // opened() does not wait for the draft. The page may go away during the read, hence another
    // test before draft_ is set.
    if (conversationId_) {
        auto reading = messages_->getDraft(*conversationId_);
        const std::optional<QString> stored = co_await std::move(reading);
        if (!*alive || disposed_) {
            co_return;
        }
        draft_ = stored.value_or(QString());
        Q_EMIT draftLoaded();
    }
}

void ChatMessageController::disposeSavingDraft(const QString& inputText) {
    // The draft has to be saved before dispose(), after which this test fails; a second call
    // therefore cannot store another text over the first.
    if (!disposed_ && conversationId_) {
        spawn(messages_->saveDraft(*conversationId_, inputText.trimmed()), QStringLiteral("save draft"));
    }
    dispose();
}

void ChatMessageController::dispose() {
    if (disposed_) {
        return;
    }
    // Set before the teardown: a second call returns at once, and notify(), rebuild() and toast()
    // stay silent while the parts are cancelled.
    disposed_ = true;
    *alive_ = false;
    paging_.pendingHistoryConversationId.reset();
    transport_->flushReadPoints();
    // Another chat may already have become the active one; clearing without this comparison would
    // take the mark from that chat.
    if (conversationId_ && transport_->getActiveConversationId() == conversationId_) {
        transport_->setActiveConversationId(std::nullopt);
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
    voice_.cancelRecording();
    media_.cancelUploads();
}

void ChatMessageController::notify() {
    if (!disposed_) {
        Q_EMIT changed();
        Q_EMIT mentionStateChanged();
    }
}

// Adds listChanged() to the base's step. rebuild() calls the base version instead, since it emits
// listChanged() itself and the signal would otherwise go out twice.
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
    // The ids returned belong to server copies of messages the user had taken back; they are
    // deleted through the connection instead of being listed.
    for (const QString& serverId : list_.merge(incoming, members_)) {
        transport_->deleteMessage(serverId, true);
    }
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
    // A conversation map lacking one of its two keys gives an empty text, which an event without
    // an id would match if it got past here.
    if (c.isEmpty()) {
        return false;
    }
    return c == chatText(request_.conversation.value(QStringLiteral("id"))) ||
           c == chatText(request_.conversation.value(QStringLiteral("conversationId")));
}

void ChatMessageController::markFailed(ChatMessage& entry) const { list_.markFailed(entry); }

// ---- the list as the outgoing parts see it ----

bool ChatMessageController::canMessagePeer() { return ensureOutbox()->checkCanMessagePeer(); }

void ChatMessageController::addPendingEntry(ChatMessage entry) {
    // Stamped while the entry is still pending; the sort ignores it until sendFailed is set, and
    // then 120 here gives the key 121.
    entry.failedAtMaxSeqId = list_.newestSeqId();
    merge({entry});
    rebuild();
}

bool ChatMessageController::updateOutgoingEntry(const QString& clientMessageId,
                                                const std::function<void(ChatMessage&)>& change, bool resort) {
    return !disposed_ && updateOutgoingEntryAt(list_.indexOfClientMessageId(clientMessageId), change, resort);
}

bool ChatMessageController::updateOutgoingEntryAt(int at, const std::function<void(ChatMessage&)>& change,
                                                  bool resort) {
    if (disposed_ || !list_.updateAt(at, change, resort)) {
        return false;
    }
    rebuild();
    return true;
}

bool ChatMessageController::updateOutgoingEntries(const QStringList& clientMessageIds,
                                                  const std::function<bool(ChatMessage&)>& change) {
    // The whole batch shares one rebuild, so the signals go out once however many entries changed.
    if (disposed_ || !list_.updateEntries(clientMessageIds, change)) {
        return false;
    }
    rebuild();
    return true;
}

ChatMessage ChatMessageController::eventMessageToView(const QVariantMap& payload) const {
    ChatMessageContext context{myUserIdText(), members_, request_.conversation};
    return chatMessageFromEvent(payload, context);
}

QVariantMap ChatMessageController::replyTargetValue() const {
    // Reading does not create the outbox. With no outbox or no quote the answer is an empty map,
    // which setReplyTarget() in turn takes as none.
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
        // Made once, from the conversation and ids as they are at first use, with the controller
        // as its QObject parent. What changes later, such as isFriend, link blocking and the
        // members, has to be passed to it again.
        outbox_ = new ChatOutbox(transport_, messages_, request_.conversation, conversationId_, myUserIdText(), this);
        // One list: the outbox's pending entries go straight into this one,
        // where acknowledgements, refusals and time-outs settle them.
        outbox_->handEntriesTo([this](const QVariantMap& entry) {
            ChatMessage m = ChatMessage::fromMap(entry);
            m.failedAtMaxSeqId = list_.newestSeqId();
            // No rebuild here: the send methods call it once, after the outbox reports success.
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
    // Refreshed before each text, since the setting and the members can change after the outbox
    // was made.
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

bool ChatMessageController::hasSendTimer(const QString& clientMessageId) const {
    return transport_->hasSendTimeout(clientMessageId);
}

}  // namespace qv
