#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/chat/chat_media_sender.h"
#include "im/chat/chat_message.h"
#include "im/chat/chat_message_list.h"
#include "im/chat/chat_resender.h"
#include "im/chat/chat_send_context.h"
#include "im/chat/chat_voice_recorder.h"
#include "im/content/media_content.h"
#include "im/sync/chat_page_sync.h"

namespace qv {

class ChatOutbox;
class GroupChannel;
class GroupStore;

// What one chat works with, handed to its controller. Over the
// conversations table (none: the no-op one); media: the uploads,
// processing, recorder and local files of this chat's media sender and
// voice recorder. A group chat hears and asks the group channel and reads
// and keeps its members in the group store; a one-to-one chat leaves both
// alone. It talks over transport and reads and keeps its messages in
// messages.
struct ChatServices {
    std::shared_ptr<ConversationStore> conversations;
    ChatMediaTools media = ChatMediaTools::none();
    std::shared_ptr<GroupChannel> groups;
    std::shared_ptr<GroupStore> groupStore;
    std::shared_ptr<ChatTransport> transport;
    std::shared_ptr<MessageStore> messages;
};

// The model behind one open conversation's chat page: the message list
// (newest first, ChatMessage maps, see chat_message.h) and everything the
// header, the input bar and the rows need to know of the conversation.
//
// Life: construct with the conversation map the page was opened with, then
// open() (the opening road: local page, outbox entries, the server catch-up)
// and, when the page goes away or shows another conversation, dispose().
// After dispose() no signal is emitted, no timer fires and no command is
// sent; a dispose() while open() still waits is safe, and so is deleting
// the controller afterwards. A controller is never reused for another
// conversation.
//
// It is made of parts, each with its own header: the message list (every
// change of the records), the media sender (pictures, videos, files, voices
// and their uploads), the voice recorder (hold to talk) and the resender
// (second tries). The controller applies the events and the paging to the
// list and shows what changed; the outgoing parts reach the list through it
// as their ChatSendContext and are reachable for callers below.
//
// The view binds to the properties below. The list itself is `messages`
// (read it again on listChanged); the message list model of the view
// layer is fed from it by id.
//
// Signals:
//   changed()                 any property but the list changed (the page
//                             rebuilds its header, banners, input state);
//   revisionChanged(int), listChanged()
//                             the list changed (the rows rebuild);
//   scrollToSeqRequested(seq) the list should scroll to that message (jump,
//                             first unread), after the next frame;
//   toastRequested(text, type) a feedback toast ("info", "warning");
//   opened()                  the opening road has run.
//
// UI thread only.
class ChatMessageController : public ChatPageSync, public ChatSendContext {
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ conversationIdText CONSTANT)
    Q_PROPERTY(QVariantMap conversation READ conversation NOTIFY changed)
    Q_PROPERTY(QString myUserId READ myUserIdText NOTIFY changed)
    Q_PROPERTY(QVariantList messages READ messageList NOTIFY listChanged)
    Q_PROPERTY(int revision READ revision NOTIFY listChanged)
    Q_PROPERTY(qint64 localMaxSeq READ localMaxSeqId NOTIFY listChanged)
    Q_PROPERTY(bool disposed READ isDisposed NOTIFY changed)
    Q_PROPERTY(bool initialLoading READ initialLoading NOTIFY changed)
    Q_PROPERTY(bool isLoadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool hasMoreBefore READ hasMoreBefore NOTIFY changed)
    Q_PROPERTY(bool loadingAroundTarget READ loadingAroundTarget NOTIFY changed)
    Q_PROPERTY(bool nearBottom READ nearBottom NOTIFY changed)
    // The "以下为新消息" divider sits above the first message after this seq;
    // null when there is none.
    Q_PROPERTY(QVariant firstUnreadAfterSeqId READ firstUnreadAfterSeqIdValue NOTIFY changed)
    Q_PROPERTY(qint64 unreadCount READ unreadCount NOTIFY changed)
    Q_PROPERTY(qint64 serverMaxSeqId READ serverMaxSeqId NOTIFY changed)
    // The unread banner's figure and text ("12 条未读 · 跳转", "999+ ...").
    Q_PROPERTY(qint64 unreadBannerCount READ unreadBannerCount NOTIFY changed)
    Q_PROPERTY(QString unreadBannerText READ unreadBannerText NOTIFY changed)
    Q_PROPERTY(bool canManagePins READ canManagePins NOTIFY changed)
    Q_PROPERTY(bool inputBlockedByMute READ isInputBlockedByMute NOTIFY changed)
    Q_PROPERTY(qint64 peerReadSeqId READ peerReadSeqId NOTIFY listChanged)
    Q_PROPERTY(QString highlightedMessageId READ highlightedMessageId NOTIFY listChanged)
    Q_PROPERTY(bool peerTyping READ peerTyping NOTIFY peerTypingChanged)
    Q_PROPERTY(bool peerOnline READ peerOnline NOTIFY peerOnlineChanged)
    // The connection, for the header: "connected", "connecting" or
    // "disconnected".
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionStateChanged)
    Q_PROPERTY(bool isFriend READ isFriend NOTIFY changed)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(bool isOfficialAccount READ isOfficialAccount CONSTANT)
    Q_PROPERTY(bool muteAll READ muteAll NOTIFY changed)
    Q_PROPERTY(bool blockLinks READ blockLinks NOTIFY changed)
    Q_PROPERTY(bool selfMuted READ selfMuted NOTIFY changed)
    Q_PROPERTY(bool isAdminOrOwner READ isAdminOrOwner NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(int addFriendMode READ addFriendMode NOTIFY changed)
    Q_PROPERTY(QString announcement READ announcement NOTIFY changed)
    Q_PROPERTY(QString announcementText READ announcementText NOTIFY changed)
    Q_PROPERTY(bool showAnnouncement READ showAnnouncement NOTIFY changed)
    // Group members by user id, and their read points (user id -> seq).
    Q_PROPERTY(QVariantMap members READ memberMap NOTIFY changed)
    Q_PROPERTY(QVariantMap groupReadMap READ groupReadMapValue NOTIFY listChanged)
    Q_PROPERTY(QVariantList pinnedMessages READ pinnedMessageList NOTIFY changed)
    Q_PROPERTY(QVariantMap replyTarget READ replyTargetValue WRITE setReplyTarget NOTIFY changed)
    // The conversation's stored draft, read at open ("" when none); the
    // page puts it into the input once (draftLoaded).
    Q_PROPERTY(QString draft READ draft NOTIFY draftLoaded)
    Q_PROPERTY(bool mentionActive READ mentionActive NOTIFY mentionStateChanged)
    Q_PROPERTY(QString mentionQuery READ mentionQuery NOTIFY mentionStateChanged)
    Q_PROPERTY(int mentionAt READ mentionAt NOTIFY mentionStateChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY recordingChanged)
    Q_PROPERTY(int recordingSeconds READ recordingSeconds NOTIFY recordingChanged)

public:
    static constexpr qint64 kSendTimeoutMs = 30'000;
    static constexpr qint64 kTypingResetMs = 3'000;
    static constexpr qint64 kTypingSignalSpacingMs = 3'000;
    static constexpr qint64 kLoadMoreSpacingMs = 400;
    static constexpr qint64 kGapCheckSpacingMs = 5'000;
    static constexpr qint64 kDeepGapSize = 600;
    static constexpr int kLoggedGaps = 5;
    static constexpr qint64 kJumpWaitMs = 15'000;
    static constexpr qint64 kHighlightMs = 2'000;
    // An older page asked of the server and not answered within this time
    // no longer holds off the next request.
    static constexpr qint64 kOlderPageAnswerMs = 15'000;

    // Answers whether the user may write to that peer (the friend list,
    // then the server); run when a one-to-one chat opens and after every
    // change of the local lists.
    using FriendshipCheck = std::function<QCoro::Task<bool>(QVariantMap conversation, QString peerUserId)>;

    ChatMessageController(ChatOpenRequest request, ChatServices services, QObject* parent = nullptr);
    ~ChatMessageController() override;

    // Set before open(); without one the conversation map's "isFriend"
    // decides alone.
    void setFriendshipCheck(FriendshipCheck check);

    // The opening road; emits opened() at its end. Safe to dispose meanwhile.
    QCoro::Task<void> open();
    Q_INVOKABLE void start();
    Q_INVOKABLE void dispose();
    // Leaving the page: the input's text (trimmed; an empty one clears the
    // draft) is stored as the conversation's draft, then dispose().
    Q_INVOKABLE void disposeSavingDraft(const QString& inputText);

    // Scroll position of the reversed list: pixels from the newest end,
    // extent = the largest offset (the oldest end).
    Q_INVOKABLE void onScroll(double pixels, double extent);
    Q_INVOKABLE void requestLoadMore() override;
    Q_INVOKABLE void clearFirstUnreadMarker();
    // Every change of the input (text, cursor clamped to the text).
    Q_INVOKABLE void onInputChanged(const QString& text, int cursor);
    // The text road: checks, the pending entry, the hand-off to the
    // connection and the 30 s time-out. True when the message left.
    Q_INVOKABLE bool sendText(const QString& text);
    // The resender's resend of a failed message (chat_resender.h).
    Q_INVOKABLE void resendMessage(const QString& clientMessageId) { resend_.resendMessage(clientMessageId); }

    // The chat's outgoing parts.
    ChatMediaSender& media() { return media_; }
    ChatVoiceRecorder& voice() { return voice_; }
    ChatResender& resender() { return resend_; }
    // A sticker (its "original_url") or a dice, through the outbox, as the
    // text road: the pending entry joins the list with its time-out. True
    // when it left (nothing happens without a conversation id).
    Q_INVOKABLE bool sendSticker(const QVariantMap& sticker);
    Q_INVOKABLE bool sendDice();

    // Hold to talk, as the voice recorder does it (chat_voice_recorder.h).
    Q_INVOKABLE void startRecording() { voice_.startRecording(); }
    Q_INVOKABLE void finishRecording() { voice_.finishRecording(); }
    Q_INVOKABLE void cancelRecording() { voice_.cancelRecording(); }
    bool isRecording() const { return voice_.isRecording(); }
    int recordingSeconds() const { return voice_.recordingSeconds(); }
    // A member mentioned in the input: the next text sent names them.
    Q_INVOKABLE void addMention(const QString& userId);
    // A mention went into the input another way (the outbox already holds
    // the id): the picker closes.
    Q_INVOKABLE void closeMentionPicker();
    // Scrolls to a listed message and highlights it for 2 s; a message not
    // yet listed is waited for up to 15 s.
    Q_INVOKABLE void jumpToSeq(qint64 seqId);
    // Asks for everything after the first unread message; the list scrolls
    // there (scrollToSeqRequested) when the answer has arrived.
    Q_INVOKABLE void jumpToFirstUnread();
    Q_INVOKABLE void pinMessage(const QString& messageId);
    Q_INVOKABLE void unpinMessage(const QString& messageId);
    // Takes an entry out of the list. An unsent one (pending or failed) is
    // taken back for good: the connection forgets it (no time-out, replay
    // or outbox row), localMessageRemoved lets its upload stop, and a
    // server copy that arrives later is deleted for the user, not listed.
    Q_INVOKABLE void removeLocalMessage(const QString& id);
    // The history was cleared up to the newest message: the list empties and
    // nothing at or below that seq shows again.
    Q_INVOKABLE void clearMessages();
    // The details page cleared this conversation's history.
    Q_INVOKABLE void onHistoryCleared(const QString& conversationId);
    // The banner's close control: hidden until the next opening or a new
    // announcement; nothing is sent or stored.
    Q_INVOKABLE void dismissAnnouncement();
    // A page opened from the chat (the group's info page) changed the
    // conversation: its fields are taken over; another conversation's are
    // ignored.
    Q_INVOKABLE void mergeConversation(const QVariantMap& fields);

    qint64 unreadBannerCount() const;
    QString unreadBannerText() const;
    bool canManagePins() const;
    // In a group: this user is muted, or everyone is and the user is
    // neither owner nor admin.
    bool isInputBlockedByMute() const;

    // The event dispatcher of the message-event stream.
    void onEvent(const QVariantMap& event) override;
    void onTyping(const QVariantMap& event);
    void onPresence(const QVariantMap& event);
    void onGroupEvent(const QVariantMap& event);
    void onGroupSettings(const QVariantMap& event);
    void onGroupRead(const QVariantMap& event);
    void setGroupReadMap(const QMap<QString, qint64>& readMap);

    // The in-memory gap check run after history and sync answers; at most
    // once per 5 s per conversation and trigger.
    void checkGaps(const QString& trigger, qint64 clearedBeforeSeqId);
    // Forgets the process-wide gap-check times (tests).
    static void resetGapCheckTimesForTests();

    ChatMessage eventMessageToView(const QVariantMap& payload) const;

    QString conversationIdText() const { return conversationId().value_or(QString()); }
    QString myUserIdText() const { return myUserId().value_or(QString()); }
    const QVariantMap& conversation() const { return request_.conversation; }
    // The list as maps, for the views and the pickers that take maps.
    QVariantList messageList() const { return chatMessageMaps(list_.entries()); }
    bool isDisposed() const { return disposed_; }
    bool loadingAroundTarget() const { return loadingAroundTarget_; }
    bool nearBottom() const { return nearBottom_; }
    QVariant firstUnreadAfterSeqIdValue() const {
        return firstUnreadSeqId_ ? QVariant(*firstUnreadSeqId_) : QVariant();
    }
    QString highlightedMessageId() const { return highlightedMessageId_; }
    bool peerTyping() const { return peerTyping_; }
    bool peerOnline() const { return peerOnline_; }
    QString connectionState() const { return transport_->connectionState(); }
    bool isFriend() const { return isFriend_; }
    bool isGroup() const { return conversationType() == 1; }
    bool isOfficialAccount() const { return conversationType() == 2; }
    bool muteAll() const { return muteAll_; }
    bool blockLinks() const { return blockLinks_; }
    bool selfMuted() const { return selfMuted_; }
    bool isAdminOrOwner() const { return isAdminOrOwner_; }
    bool isOwner() const { return isOwner_; }
    int addFriendMode() const { return addFriendMode_; }
    QString announcement() const { return announcement_; }
    // The text the banner shows: the newest entry's content when the
    // announcement is stored as the group's list, else the text itself.
    QString announcementText() const;
    bool showAnnouncement() const { return showAnnouncement_; }
    QVariantMap memberMap() const;
    QVariantMap groupReadMapValue() const;
    const QMap<QString, qint64>& groupReadMarks() const { return groupReadMap_; }
    QVariantList pinnedMessageList() const { return pinnedMessages_; }
    // The quoted message of the next text, held by the outbox (an empty
    // map: none).
    QVariantMap replyTargetValue() const;
    void setReplyTarget(const QVariantMap& target);
    // The conversation's send road, made on first use; the input bar's
    // quote and mentions live there.
    ChatOutbox* outbox() { return ensureOutbox(); }
    QString draft() const { return draft_; }
    bool mentionActive() const { return mentionActive_; }
    QString mentionQuery() const { return mentionQuery_; }
    int mentionAt() const { return mentionAt_; }
    // The message's send time-out (held by the connection) is running.
    bool hasSendTimer(const QString& clientMessageId) const;

Q_SIGNALS:
    void changed();
    // The mention picker's state alone. A keystroke changes nothing else,
    // and a full change would walk every row of the list on each key.
    void mentionStateChanged();
    // With revisionChanged: the list, its read marks or the highlight changed.
    void listChanged();
    void peerTypingChanged();
    void peerOnlineChanged();
    void connectionStateChanged();
    void scrollToSeqRequested(qint64 seqId);
    void toastRequested(const QString& text, const QString& type);
    void opened();
    void draftLoaded();
    // The keys of the conversation that its opener did not hand (added) were
    // read from its stored row and are in conversation() now.
    void storedConversationAdopted(const QVariantMap& added);
    // An unsent message was taken back: whatever still works on it (its
    // upload) stops.
    void localMessageRemoved(const QString& clientMessageId);
    void recordingChanged();
    // A pending start of the recorder has completed (or failed).
    void recordingStartSettled();

protected:
    void notify() override;
    void bumpRevision() override;
    void merge(const ChatMessages& incoming) override;
    void markUnconfirmed(const QStringList& clientMessageIds) override { resend_.markUnconfirmed(clientMessageIds); }
    QCoro::Task<void> checkFriendship(QString peerUserId) override;
    void adoptStoredConversation(const QVariantMap& row) override;
    void loadGroupSettings() override;
    QCoro::Task<QMap<QString, qint64>> loadGroupReadMap(QString conversationId) override;

    // What the outgoing parts need of the chat.
    bool isOpen() const override { return !disposed_; }
    std::optional<QString> targetConversationId() const override { return conversationId_; }
    QString senderUserId() const override { return myUserIdText(); }
    bool canMessagePeer() override;
    void showToast(const QString& text, const QString& type) override { toast(text, type); }
    void addPendingEntry(ChatMessage entry) override;
    bool updateOutgoingEntry(const QString& clientMessageId, const std::function<void(ChatMessage&)>& change,
                             bool resort = false) override;
    bool updateOutgoingEntries(const QStringList& clientMessageIds,
                               const std::function<bool(ChatMessage&)>& change) override;
    void markFailed(ChatMessage& entry) const override;

private:
    ChatOutbox* ensureOutbox();
    void rebuild();
    void toast(const QString& text, const QString& type = QStringLiteral("info"));
    bool belongsHere(const QVariantMap& data) const;
    bool responseMatches(const QVariantMap& event, const QVariantList& data) const;
    // Drops the pending copies of confirmed messages, and their outbox rows.
    void removeGhosts(bool log);
    QString conversationKey() const;

    // ---- message events: one handler per type, found in a table by type ----
    using EventHandler = void (ChatMessageController::*)(const QVariantMap& event);
    static const QHash<QString, EventHandler>& eventHandlers();
    void onMessageAck(const QVariantMap& event);
    void onHistoryResponse(const QVariantMap& event);
    void onSyncResponse(const QVariantMap& event);
    // The last answer of the opening's catch-up has been merged.
    void endOpeningCatchUp();
    void onMessageRecalled(const QVariantMap& event);
    void onMessageDeleted(const QVariantMap& event);
    void onSendFailed(const QVariantMap& event);
    void onError(const QVariantMap& event);
    void onConversationUpdated(const QVariantMap& event);
    void onReadPointUpdated(const QVariantMap& event);
    ChatMessages mergePage(const QVariantList& data);

    void subscribeLiveState();
    QCoro::Task<void> loadGroupState(QString conversationId);
    void updateMemberCount();
    void fillSenderNames();

    QCoro::Task<void> loadOlder(qint64 beforeSeqId);
    void watchJumpTarget(qint64 seqId);
    void highlightAndScroll(const QString& messageId, qint64 seqId);

    bool disposed_ = false;
    bool pendingJump_ = false;
    qint64 pendingJumpTargetSeqId_ = 0;
    bool loadingAroundTarget_ = false;
    bool nearBottom_ = true;
    QString highlightedMessageId_;

    bool isFriend_ = true;
    bool muteAll_ = false;
    bool blockLinks_ = false;
    bool selfMuted_ = false;
    bool isAdminOrOwner_ = false;
    bool isOwner_ = false;
    int addFriendMode_ = 1;
    QString announcement_;
    bool showAnnouncement_ = false;
    QMap<QString, qint64> groupReadMap_;

    bool peerTyping_ = false;
    bool peerOnline_ = false;
    Timer typingReset_;
    bool mentionActive_ = false;
    QString mentionQuery_;
    int mentionAt_ = -1;
    std::optional<qint64> lastTypingSentAt_;

    Timer jumpGiveUp_;
    Timer highlightEnd_;
    QMetaObject::Connection jumpWatch_;

    // The group events' larger steps (chat_controller_state.cpp): a member
    // list answer for this chat, and a rename or new picture of its group.
    void applyMemberList(const QVariantMap& event);
    void applyGroupInfoUpdate(const QVariantMap& data);

    // The same change of an outgoing entry for the entry at a known place
    // (a failure the connection reports may name no message).
    bool updateOutgoingEntryAt(int at, const std::function<void(ChatMessage&)>& change, bool resort = false);

    QString draft_;
    QPointer<ChatOutbox> outbox_;
    FriendshipCheck friendshipCheck_;
    // A group chat's channel and member store (the no-op ones otherwise).
    std::shared_ptr<GroupChannel> groups_;
    std::shared_ptr<GroupStore> groupStore_;

    // The records, held by the sync side, which was handed this list (the
    // constructor makes it) and fills it as it reads pages.
    ChatMessageList& list_ = static_cast<ChatMessageList&>(records());
    // Last, so that they go first: a road that resumes while the controller
    // is being destroyed finds its part gone, never a half-destroyed list.
    ChatMediaSender media_;
    ChatVoiceRecorder voice_;
    ChatResender resend_{*this, media_, transport_, messages_};
};

}  // namespace qv
