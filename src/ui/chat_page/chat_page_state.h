#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "core/net/shared_flight.h"
#include "im/chat/chat_message_controller.h"
#include "im/chat/chat_message_list_model.h"
#include "ui/chat_page/chat_page_rows.h"
#include "ui/composer/chat_input_state.h"
#include "ui/composer/send_files_dialog_state.h"
#include "ui/kit/page_services.h"
#include "ui/media/media_gallery.h"

namespace qv {
struct GalleryMediaItem;
}

namespace qv::ui {

// The state of one chat page besides the messages themselves: the page's
// controller and the list model fed from it, the multi-select (at most 100
// messages), the unread banner and the scroll-to-latest button, the header
// texts, the draft (restored once the page has opened, saved when it
// closes), the reaction to a cleared history and the scroll to a listed
// message. The view binds to it; nothing here needs a window.
//
// Life: set conversation (and jumpTargetSeqId, openedFromNotification),
// then open(); close(inputText) when the page goes away (saves the draft).
// Setting another conversation later replaces the controller; the same
// conversation id keeps controller, input and selection.
//
// Signals for the view:
//   draftRestored(text)   put the stored draft into the empty input, the
//                         cursor after its last character;
//   clearInputRequested() the conversation changed: empty the input;
//   scrollToIndexRequested(index)  bring that row into view (centred);
//   reopenAtSeqRequested(seqId)    open the conversation again at a seqId
//                         that is not loaded;
//   profileRequested, mentionRequested, cardRequested  a row's avatar or
//                         card asks for the page it names, or a mention.
class ChatPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    Q_PROPERTY(QVariant jumpTargetSeqId READ jumpTargetSeqId WRITE setJumpTargetSeqId NOTIFY conversationChanged)
    Q_PROPERTY(bool openedFromNotification MEMBER openedFromNotification_ NOTIFY conversationChanged)
    // The input's text as the view shows it: saved as the old
    // conversation's draft when the page switches conversation.
    Q_PROPERTY(QString inputText MEMBER inputText_ NOTIFY inputTextChanged)
    Q_PROPERTY(qv::ChatMessageController* controller READ controller NOTIFY controllerChanged)
    Q_PROPERTY(qv::ChatMessageListModel* messageModel READ messageModel CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY headerChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(int selectionRevision READ selectionRevision NOTIFY selectionChanged)
    Q_PROPERTY(QString selectionTitle READ selectionTitle NOTIFY selectionChanged)
    Q_PROPERTY(bool showScrollToBottom READ showScrollToBottom NOTIFY showScrollToBottomChanged)
    Q_PROPERTY(bool showUnreadBanner READ showUnreadBanner NOTIFY showUnreadBannerChanged)
    Q_PROPERTY(bool scrollPending READ scrollPending NOTIFY scrollPendingChanged)
    // The one-to-one peer's id (peerId, else peerUserId, else peer_user_id).
    Q_PROPERTY(QString peerUserId READ peerUserId NOTIFY conversationChanged)
    // Whether a call can be started from the chat (the call feature is bound).
    Q_PROPERTY(bool canStartCall READ canStartCall CONSTANT)
    // The confirmation of dropped or pasted files, while it is shown (null
    // otherwise); the send-image confirmation's picture ("" when none).
    Q_PROPERTY(qv::ui::SendFilesDialogState* sendFilesDialog READ sendFilesDialog NOTIFY sendDialogsChanged)
    Q_PROPERTY(QString sendImagePath READ sendImagePath NOTIFY sendDialogsChanged)

public:
    static constexpr int kMaxSelected = 100;
    static constexpr double kScrollToBottomFrom = 300;
    static constexpr int kScrollTries = 6;

    // Made in QML: the services of its engine (its pickers, the account's
    // friend and operator checks, the sticker library); made elsewhere:
    // the ones it is handed. None: nothing to pick, no friend check (the
    // conversation's "isFriend" stands), the operator flag of the signed-in
    // user's info, no favourite sticker kept.
    explicit ChatPageState(QObject* parent = nullptr);
    explicit ChatPageState(PageServices* services, QObject* parent = nullptr);
    ~ChatPageState() override;

    QVariantMap conversation() const { return conversation_; }
    void setConversation(const QVariantMap& conversation);
    QVariant jumpTargetSeqId() const { return jumpTarget_ ? QVariant(*jumpTarget_) : QVariant(); }
    void setJumpTargetSeqId(const QVariant& seqId);
    ChatMessageController* controller() const { return controller_.get(); }
    ChatMessageListModel* messageModel() { return &model_; }
    // The page's input side; its sends go through this page's controller.
    Q_INVOKABLE void attachInput(qv::ui::ChatInputState* input);

    // The quote of the next text: the listed message with that id (its id,
    // else its clientMessageId); the quote bar shows it.
    Q_INVOKABLE void quoteMessage(const QString& messageId);
    // A sender's avatar held in a group: "@name " goes into the input
    // (mentionRequested). Not for the user, nor while muted.
    Q_INVOKABLE void mentionUserFromAvatar(const QString& userId, const QString& name);
    // The same for the sender of a listed message (its name, else its id).
    Q_INVOKABLE void mentionSenderOf(const QString& messageId);

    // Dropped or pasted files (chat_page_media.cpp): one picture goes to the
    // send-image confirmation, anything else to the send-files one; once
    // confirmed they are sent one after another in list order.
    Q_INVOKABLE void sendDroppedFiles(const QStringList& paths);
    // Pasted picture bytes become a temporary file named by their real
    // format, confirmed in the send-image dialog, then sent as a picture.
    void sendPastedImageBytes(const QByteArray& bytes);
    // file: what the dialog answered (the editor's copy once something was
    // drawn); empty sends the picture it was opened with.
    Q_INVOKABLE void confirmSendImage(const QString& file = QString());
    Q_INVOKABLE void cancelSendImage();
    SendFilesDialogState* sendFilesDialog() const { return filesDialog_.data(); }
    QString sendImagePath() const { return imagePath_; }
    // Each file's road ends before the next starts: HEIC/HEIF refused with a
    // toast, pictures and videos (by name) as media, the rest as files.
    QCoro::Task<void> sendFiles(QStringList files);
    // The file button: one picked file through the file road.
    QCoro::Task<void> pickAndSendFile();
    // The media button: up to 9 pictures and videos; a video goes alone
    // (with a toast when more was picked) and at once; pictures are shown
    // first (picturesReviewRequested), then sent one after another as the
    // review answered them, an edited copy in place of its picture.
    QCoro::Task<void> pickAndSendMedia();
    // The review's answer: the paths in the asked order (an edited picture's
    // copy in its place), or an empty list when the user left it.
    Q_INVOKABLE void picturesReviewed(const QStringList& paths);
    static constexpr int kMediaPickLimit = 9;

    // Creates the controller and starts its opening road. Once.
    Q_INVOKABLE void open();
    // The page goes away: the trimmed input is stored as the draft (an
    // empty one clears it) and the controller ends.
    Q_INVOKABLE void close(const QString& inputText);

    QString title() const;
    int memberCount() const;

    bool selectionMode() const { return selectionMode_; }
    int selectedCount() const { return int(selected_.size()); }
    int selectionRevision() const { return selectionRevision_; }
    QString selectionTitle() const;
    Q_INVOKABLE bool isSelected(const QString& messageId) const { return selected_.contains(messageId); }
    Q_INVOKABLE QStringList selectedIds() const;
    Q_INVOKABLE void enterSelectionMode(const QString& messageId);
    // Adds or removes one message; the 101st is refused with a toast.
    Q_INVOKABLE void toggleSelection(const QString& messageId);
    Q_INVOKABLE void exitSelectionMode();

    // The details page cleared a conversation's history; only this one's
    // counts.
    Q_INVOKABLE void onHistoryCleared(const QString& conversationId);
    // A page opened from this one (the group's info page) hands back the
    // conversation as it changed it: the title and everything read from the
    // map follow. Another conversation's map is ignored.
    Q_INVOKABLE void applyConversationUpdate(const QVariantMap& updated);

    // The list's scroll position: pixels from the newest end, extent the
    // largest offset.
    Q_INVOKABLE void onScroll(double pixels, double extent);
    bool showScrollToBottom() const { return showScrollToBottom_; }
    bool showUnreadBanner() const { return showUnreadBanner_; }
    // A tap on the banner: the jump to the first unread message.
    Q_INVOKABLE void unreadBannerTapped();

    // Scrolls to a listed message, trying once per frame (frameDrawn) at
    // most six times while it is not listed yet.
    Q_INVOKABLE void scrollToMessage(const QString& messageId);
    Q_INVOKABLE void scrollToSeq(double seqId);
    bool scrollPending() const { return scroll_.has_value(); }
    Q_INVOKABLE void frameDrawn();

    // Row gestures: a tap selects in multi-select, else opens a card
    // (cardRequested); a link opens when it is a web address. A notice row
    // (a recall, a system notice) takes no tap.
    Q_INVOKABLE void rowTapped(const QString& messageId);
    // The message menu's entries, each {key, label, icon, colour, enabled}
    // (see message_context_menu_state.h); none in multi-select. The chosen key acts on
    // the message while it is still listed (chat_page_actions.cpp): delete
    // asks first (deleteConfirmationRequested, then confirmDelete), forward
    // asks for the target (forwardTargetRequested, then
    // forwardTargetChosen or forwardCancelled), report opens the report
    // sheet (reportRequested).
    Q_INVOKABLE QVariantList messageMenuItems(const QString& messageId) const;
    Q_INVOKABLE void messageMenuChosen(const QString& messageId, const QString& key);
    // The text on the clipboard: "已复制" once the clipboard holds it, else
    // the failure is told (the clipboard's seam is clipboardTextWriter()).
    Q_INVOKABLE void copyText(const QString& text);
    // The question of the delete dialog for one message.
    Q_INVOKABLE QString deletePromptText(const QString& messageId) const;
    // A message the server has is deleted there (for everyone when the
    // account is an operator, else for the user); an unsent one is taken
    // back locally and never sent.
    Q_INVOKABLE void confirmDelete(const QString& messageId);
    // The multi-select bar: delete (asked first), report the first other
    // member's message, forward one by one or as one merged record.
    Q_INVOKABLE QString deleteSelectedPromptText() const;
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void reportSelected();
    Q_INVOKABLE void forwardSelected(bool merged);
    // The target picker's answer for the forward it was opened for.
    Q_INVOKABLE void forwardTargetChosen(const QString& targetConversationId);
    Q_INVOKABLE void forwardCancelled();
    // An avatar's tap: the user's own profile, or the sender's under the
    // group's add-friend rule (profileRequested, or a toast).
    Q_INVOKABLE void avatarTapped(const QString& messageId);
    // An avatar held or right-clicked: in a group, the mention of another
    // member (mentionRequested) unless the user is muted.
    Q_INVOKABLE void avatarHeld(const QString& messageId);
    // A reply's quote: a loaded message is highlighted and scrolled to;
    // another is looked up in the local store and the chat opens again at
    // its seq (reopenAtSeqRequested); an unknown one does nothing.
    Q_INVOKABLE void jumpToMessage(const QString& messageId);
    Q_INVOKABLE bool openLink(const QString& url);
    // The pictures of the loaded messages that are not recalled, oldest
    // first, for the picture viewer, and the position of one message's
    // picture among them (0 when it has none).
    Q_INVOKABLE QStringList photoGalleryUrls() const;
    Q_INVOKABLE int photoGalleryIndex(const QString& messageId) const;
    // The pictures and videos of the loaded messages, oldest first, for the
    // viewer as one object, opening on the message's item; built when the
    // viewer opens. The object is the caller's.
    Q_INVOKABLE MediaGallery* galleryAt(const QString& messageId) const;
    // The same pass over a message list, newest first as the controller
    // holds it. viewOf gives the content part of a message's row (by the
    // row's id) where the rows hold one for it (ChatPageRows::cachedContentView).
    using ContentViewLookup =
        std::function<const MessageContentView*(const QString& rowId, const QVariantMap& message)>;
    static QList<GalleryMediaItem> galleryMediaOf(const QVariantList& messages, const ContentViewLookup& viewOf = {});
    // The position of a message's item among items, 0 when it is not there.
    static int galleryMediaIndexOf(const QList<GalleryMediaItem>& items, const QString& messageId);

    // The pinned bar: a tap jumps to a loaded pinned message (highlighted
    // for 2 s); one not loaded asks for the conversation opened at its
    // seqId (reopenAtSeqRequested). Unpinning goes to the server only; the
    // bar follows its answer.
    Q_INVOKABLE void openPinnedMessage(const QVariantMap& entry);
    Q_INVOKABLE void unpinFromBar(const QString& messageId);

    QString peerUserId() const;
    bool canStartCall() const;
    // The header's phone button was pressed (the choice sheet opens), and a
    // kind was picked there.
    Q_INVOKABLE void callButtonPressed();
    Q_INVOKABLE void callPicked(int callType);
    // Starts a call (1 video, else voice) with the conversation's peer, or
    // says that the peer is unknown.
    Q_INVOKABLE void startCall(int callType);

Q_SIGNALS:
    void sendDialogsChanged();
    // Picked pictures to look at before they leave: one opens the picture
    // editor with "发送", several the image send preview.
    void picturesReviewRequested(const QStringList& paths);
    // A web link of a message was tapped: the external link page opens it.
    void externalLinkRequested(const QString& url);
    void conversationChanged();
    void inputTextChanged();
    void controllerChanged();
    void headerChanged();
    void selectionChanged();
    void showScrollToBottomChanged();
    void showUnreadBannerChanged();
    void scrollPendingChanged();
    // The controller's opening road has run.
    void opened();
    void draftRestored(const QString& text);
    void clearInputRequested();
    void scrollToIndexRequested(int index);
    void reopenAtSeqRequested(double seqId);
    void profileRequested(const QString& userId, const QString& groupConversationId);
    void mentionRequested(const QString& userId, const QString& name);
    void cardRequested(const QVariantMap& card, const QString& messageId);
    void deleteConfirmationRequested(const QString& messageId, const QString& text);
    // Open the forward target picker without that conversation.
    void forwardTargetRequested(const QString& excludedConversationId);
    void reportRequested(const QString& targetId, const QString& targetType);
    // A voice message's transcription was asked for (the view runs it; the
    // bubble shows the transcript).
    void transcribeRequested(const QVariantMap& message);

private:
    class InputSendTarget;

    PageServices* services() const { return servicesFor(services_, this); }
    // The page's connection and store: its services', else the null ones
    // (a page made where the application installed none).
    std::shared_ptr<ChatTransport> transport() const;
    std::shared_ptr<MessageStore> messageStore() const;
    // What the rows' meeting invitations say of their meetings: the
    // services', else none known ended.
    std::shared_ptr<MeetingStates> meetingStates() const;
    // The chat's media as the page's services hold them; the null ones
    // where a page has none.
    ChatMediaTools chatMedia() const;
    bool signedInAsOperator() const;

    struct ScrollRequest {
        QString messageId;
        std::optional<qint64> seqId;
        int attempt = 0;
    };

    void createController();
    void endController(const QString& inputText);
    void afterOpen();
    void setShowUnreadBanner(bool show);
    void clearSelection();
    void tryScroll();
    QStringList photoGallery(const QString& messageId, int* index) const;
    std::optional<QVariantMap> listedMessage(const QString& messageId) const;
    bool isRecalledListed(const QString& messageId) const;
    // A recall or a system notice: a centred line that stands for no
    // message of a member, which a tap does not reach and which is never
    // selected.
    bool isNoticeListed(const QString& messageId) const;
    QCoro::Task<void> reopenAtStoredMessage(QString conversationId, QString messageId);
    QCoro::Task<void> copyPicture(QVariantMap message);
    void attachVoiceInput(ChatInputState* input);
    static void debugCopyFailure(const QString& reason);

    QPointer<PageServices> services_;
    // What the rows say of meeting invitations, read when the first row is made.
    std::shared_ptr<MeetingStates> meetings_;
    QVariantMap conversation_;
    std::optional<qint64> jumpTarget_;
    bool openedFromNotification_ = false;
    QString inputText_;
    bool opened_ = false;
    std::unique_ptr<ChatMessageController> controller_;
    ChatMessageListModel model_;
    ChatPageRows rows_;
    // The selection the rows were last drawn with.
    bool decoratedSelectionMode_ = false;
    QSet<QString> decoratedSelected_;
    QPointer<ChatInputState> input_;
    QMetaObject::Connection inputMentions_;
    QMetaObject::Connection inputFiles_;
    QMetaObject::Connection inputPicture_;
    QMetaObject::Connection inputFilePick_;
    QMetaObject::Connection inputMediaPick_;
    QList<QMetaObject::Connection> inputVoice_;
    QPointer<SendFilesDialogState> filesDialog_;
    QString imagePath_;
    QString imageSource_;  // "paste.image_bytes" or "drop"
    // The review of picked pictures the media button waits for.
    std::shared_ptr<SharedFlight<QStringList>> review_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool selectionMode_ = false;
    QSet<QString> selected_;
    QStringList selectedOrder_;
    int selectionRevision_ = 0;
    bool showScrollToBottom_ = false;
    bool showUnreadBanner_ = false;
    std::optional<ScrollRequest> scroll_;

    // A forward waiting for its target.
    struct PendingForward {
        QStringList messageIds;
        bool merged = false;
        bool fromSelection = false;
    };
    std::optional<PendingForward> pendingForward_;
};

// The extension that names pasted picture bytes by what they are ("png",
// "jpg", "gif", ...), read from their content; "" when no decoder here
// reads them.
QString pastedImageExtension(const QByteArray& bytes);

// The id of a chat's open map: "conversationId", else "id".
QString chatPageConversationId(const QVariantMap& conversation);

}  // namespace qv::ui
