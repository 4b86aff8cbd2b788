#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "im/api/chat_transport.h"
#include "im/api/message_store.h"
#include "im/content/message_text.h"

namespace qv {

// The outgoing side of one open conversation: the message list with its
// pending entries, the text road and the send time-outs.
//
// The list is newest first (ChatMessage maps). A sent message shows at once
// as a pending entry (seqId PENDING_SEQ_ID, id = clientMessageId = a new
// UUID); the server's acknowledgement replaces it by the stored message,
// also after its 30 s time-out has marked it failed. Every update finds the
// entry again by clientMessageId, since the list changes between steps.
// The chat page owns one per conversation and disposes of it on leaving:
// no timer, toast or list change happens after that.
class ChatOutbox : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSendTimeoutMs = 30'000;
    static constexpr int kMaxTextLength = 5000;

    enum class SendOutcome {
        ignored,  // nothing to send (blank text, composition running)
        refused,  // a check refused it; a toast said why; the input keeps the text
        sent,     // the pending entry is in the list; the input is cleared
    };
    Q_ENUM(SendOutcome)

    // conversation: the open chat's map ("type", "isFriend", "userId",
    // names); conversationId may be absent (the send then refuses). Sends go
    // over transport, drafts and outbox rows to store.
    ChatOutbox(std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> store, QVariantMap conversation,
               std::optional<QString> conversationId, QString myUserId, QObject* parent = nullptr);
    ~ChatOutbox() override;

    const QVariantList& messages() const { return messages_; }
    // The stored draft of the conversation goes (a message was sent from
    // the input).
    void clearDraft(const QString& conversationId);
    qint64 confirmedMaxSeqId() const { return maxConfirmedSeqId_; }
    std::optional<QVariantMap> findByClientMessageId(const QString& clientMessageId) const;
    bool hasSendTimer(const QString& clientMessageId) const { return timers_.count(clientMessageId) > 0; }

    // Merges messages into the list: an incoming map replaces the entry with
    // the same clientMessageId while that one is unconfirmed, or the entry
    // with the same id; others are added. Then resorts.
    void mergeMessages(const QVariantList& incoming);
    // The highest seqId of confirmed entries (not pending, not preview
    // seeds); numbers truncated, numeric texts parsed, anything else 0.
    static qint64 maxConfirmedSeqId(const QVariantList& messages);

    // Group settings and members the checks and the reply record read.
    void setBlockLinks(bool block) { blockLinks_ = block; }
    // The friend check's answer for the send guard.
    void setIsFriend(bool isFriend) { conversation_.insert(QStringLiteral("isFriend"), isFriend); }
    void setGroupMembers(const QVariantMap& members) { groupMembers_ = members; }
    // The quoted message of the next text; the text road takes it. The
    // outbox is its only holder: the input bar and the controller read it
    // here and follow replyTargetChanged.
    void setReplyTarget(std::optional<QVariantMap> target);
    const std::optional<QVariantMap>& replyTarget() const { return replyTarget_; }
    void addMention(const QString& userId) { mentions_.append(userId); }
    // A member's mention put into the input at its selection, and the id
    // kept for the next text; only in groups, for a known id and a name
    // that is not blank. Answers the input's new text and cursor.
    std::optional<MentionInsertion> insertMention(const QString& userId, const QString& name, const QString& text,
                                                  int selectionStart, int selectionEnd);
    const QStringList& mentions() const { return mentions_; }

    // The page's send action: nothing while an input method composes or for
    // a blank text; more than kMaxTextLength UTF-16 units is refused with a
    // toast; otherwise sendText.
    SendOutcome sendInputText(const QString& text, bool composing);
    // The text road: checks in order (friend, HTML, links in a group that
    // blocks them, conversation id), then the pending entry, the hand-off to
    // the transport with mentions and reply, and the send time-out.
    SendOutcome sendText(const QString& text);
    // A sticker ({"url": its "original_url"}) or a dice ({"type": "dice"};
    // the face comes with the server's copy) as content type 8: the pending
    // entry, the hand-off and the send time-out. Without a conversation id
    // nothing happens. Answers whether it was sent.
    bool sendSticker(const QVariantMap& sticker);
    bool sendDice();

    void startSendTimeout(const QString& clientMessageId);
    // The outbox row gets status 1; the entry, when still there, is failed.
    void markSendFailed(const QString& clientMessageId);
    // An acknowledgement ("message_sent_ack", or "new_message" of this
    // conversation carrying a clientMessageId) replaces the pending entry.
    void onMessageEvent(const QVariantMap& event);
    // Removes an unsent entry: its timer stops and its outbox row goes, so
    // it is never sent afterwards.
    void removeLocal(const QString& clientMessageId);

    // The list lives with the caller (the chat page's controller): each new
    // pending entry is handed to sink before it is sent, and the caller
    // settles it from there. The outbox then keeps no list of its own,
    // starts no time-out (the connection times every message out) and
    // reads no message event.
    using EntrySink = std::function<void(const QVariantMap& entry)>;
    void handEntriesTo(EntrySink sink);

    // Leaving the page: every timer stops; nothing changes any more.
    void dispose();
    bool isDisposed() const { return disposed_; }

    // Whether a conversation lets the user write (group, official account or
    // friend); refusing shows the toast and logs the check.
    bool checkCanMessagePeer();

Q_SIGNALS:
    void messagesChanged();
    void toastRequested(const QString& message, const QString& type);
    void scrollToNewestRequested();
    void replyTargetChanged();

private:
    int indexOfClientMessageId(const QString& clientMessageId) const;
    void resortMessages();
    void refresh();
    void toast(const QString& message, const QString& type);
    QVariantMap replyRecord(const QVariantMap& target) const;
    QString replySenderName(const QVariantMap& target) const;
    bool isGroup() const;
    bool sendContent(const QString& content, int contentType, bool traceGhost);
    // The checks a text must pass before it is sent; true: refused, and logged.
    bool refusesText(const QString& text);
    // The new pending entry into the list (its own, or the caller's).
    void addPending(const QVariantMap& entry);

    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<MessageStore> store_;
    QVariantMap conversation_;
    std::optional<QString> conversationId_;
    QString myUserId_;
    QVariantList messages_;
    qint64 maxConfirmedSeqId_ = 0;
    std::map<QString, Timer> timers_;
    QStringList mentions_;
    std::optional<QVariantMap> replyTarget_;
    QVariantMap groupMembers_;
    bool blockLinks_ = false;
    bool disposed_ = false;
    EntrySink sink_;
    QMetaObject::Connection events_;
};

}  // namespace qv
