/*
 * Runs a chat page around one conversation map and the message controller made for it. open(), or
 * a change of conversation on an opened page, leads to createController(), which ties the new
 * controller to the list model, the input and the page's signals and then starts it.
 * endController() undoes this and saves the typed text as a draft. Selection and pending scrolls
 * are kept here: the row decorator reads the selection, and drawn frames retry a scroll whose row
 * is not listed yet. The controller is replaced on a change of chat, so code that runs later must
 * look it up again or check it.
 */
#include "ui/chat_page/chat_page_state.h"

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/api/friend_events.h"
#include "im/api/group_channel.h"
#include "im/content/content_types.h"
#include "im/ws/ws_client.h"
#include "ui/chat_page/chat_call_start.h"
#include "ui/composer/chat_input_state.h"
#include "ui/media/media_image_provider.h"
#include "ui/messages/message_row.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/external_url.h"

namespace qv::ui {
namespace {

// A type other than these three, including an empty one, is shown as Info.
AppToast::Type chatPageToastType(const QString& type) {
    if (type == QLatin1String("warning")) return AppToast::Warning;
    if (type == QLatin1String("error")) return AppToast::Error;
    if (type == QLatin1String("success")) return AppToast::Success;
    return AppToast::Info;
}

bool chatPagePresent(const QVariant& v) { return v.isValid() && !v.isNull(); }

// A non-empty text under the first of the keys that is present.
QString chatPageFirstText(const QVariantMap& map, std::initializer_list<const char*> keys) {
    // Presence decides, not content: with peerId "" and peerUserId "7" the result is "", because
    // the search stops at the first key that holds a value.
    for (const char* key : keys) {
        const QVariant v = map.value(QLatin1String(key));
        if (chatPagePresent(v)) return v.toString();
    }
    return {};
}

}  // namespace

// Here emptiness decides: an empty "conversationId" falls through to "id". With neither, the
// result is empty and applyConversationUpdate() ignores such a map.
QString chatPageConversationId(const QVariantMap& conversation) {
    QString id = toStringOrEmpty(conversation.value(QStringLiteral("conversationId")));
    if (id.isEmpty()) id = toStringOrEmpty(conversation.value(QStringLiteral("id")));
    return id;
}

ChatPageState::ChatPageState(QObject* parent) : ChatPageState(nullptr, parent) {}

ChatPageState::ChatPageState(PageServices* services, QObject* parent) : QObject(parent), services_(services) {
    // The model calls this for a row's view. Between two controllers there is nothing to build
    // from, so it gets an empty view.
    model_.setRowDecorator([this](const ChatMessage& message, const ChatMessageListModel::Derived& derived) {
        if (!controller_) return MessageRowView();
        // Read once the page runs: a redecoration asks for every row.
        if (!meetings_) meetings_ = meetingStates();
        return rows_.rowFor(*controller_, {selectionMode_, selectedOrder_}, message, derived, *meetings_);
    });
    // Check boxes and the selected rows' ground follow the selection: all
    // rows when the mode changes, else only the rows that changed state.
    // The own rows' avatar follows the signed-in user's picture.
    connect(&WsClient::instance(), &WsClient::currentUserInfoChanged, this, [this] { model_.redecorate(); });
    connect(this, &ChatPageState::selectionChanged, this, [this] {
        if (selectionMode_ != decoratedSelectionMode_) {
            model_.redecorate();
        } else {
            // The ids that are in one set but not in both: with a and b drawn as selected and b
            // and c selected now, a and c are redrawn and b is left alone.
            const QSet<QString> changed = (decoratedSelected_ - selected_) | (selected_ - decoratedSelected_);
            if (!changed.isEmpty()) {
                model_.redecorateWhere([&changed](const ChatMessage& m) { return changed.contains(m.rowId()); });
            }
        }
        // Remembers what the rows now show, which the next selectionChanged is compared with.
        decoratedSelectionMode_ = selectionMode_;
        decoratedSelected_ = selected_;
    });
}

// The order matters. Resolving the review may resume pickAndSendMedia() at once, and it must find
// alive_ false before it touches a member. A controller that close() has not taken is ended here
// by plain dispose(), without the draft that endController() saves.
ChatPageState::~ChatPageState() {
    *alive_ = false;
    // A review nobody answers any more ends the media button's wait.
    if (auto review = std::exchange(review_, {})) review->resolve({});
    if (controller_ && !controller_->isDisposed()) controller_->dispose();
}

void ChatPageState::setConversation(const QVariantMap& conversation) {
    const QString before = chatPageConversationId(conversation_);
    const QString after = chatPageConversationId(conversation);
    // Only a page with a running controller may stop here. After close() there is none, so handing
    // in the same conversation again starts a new one. New values for the same chat come in
    // through applyConversationUpdate(), not here.
    if (opened_ && controller_ && before == after) {
        return;  // the same conversation in the same place keeps everything
    }
    conversation_ = conversation;
    Q_EMIT conversationChanged();
    Q_EMIT headerChanged();
    // Before open() the conversation is just remembered, and open() makes the controller for it.
    if (!opened_) return;
    // Another conversation: the old one ends as on leaving the page (the
    // input becomes its draft), and the page starts over.
    endController(inputText_);
    // Asked for after endController() has taken inputText_ as the old chat's draft; clearing first
    // could leave nothing to save.
    Q_EMIT clearInputRequested();
    clearSelection();
    if (input_) input_->closeEmojiPanel();
    if (showScrollToBottom_) {
        showScrollToBottom_ = false;
        Q_EMIT showScrollToBottomChanged();
    }
    // The banner belonged to the old chat; afterOpen() decides anew once the new controller has
    // opened.
    setShowUnreadBanner(false);
    createController();
}

void ChatPageState::setJumpTargetSeqId(const QVariant& seqId) {
    const qint64 seq = parseIntOrZero(seqId);
    // Zero or a negative number means no target. The value goes into the request that
    // createController() builds, so setting it does not by itself move a chat that is already
    // open.
    jumpTarget_ = seq > 0 ? std::optional<qint64>(seq) : std::nullopt;
    Q_EMIT conversationChanged();
}

// The input's texts, stickers and dice go to the page's controller of the
// moment; nothing leaves while there is none or once the page is gone.
class ChatPageState::InputSendTarget final : public ChatSendTarget {
public:
    // The page is held by a QPointer because the input shares ownership of this target and may
    // keep it longer than the page lives.
    explicit InputSendTarget(ChatPageState* page) : page_(page) {}
    bool sendText(const QString& text) override { return controller() && controller()->sendText(text); }
    bool sendSticker(const QVariantMap& sticker) override { return controller() && controller()->sendSticker(sticker); }
    bool sendDice() override { return controller() && controller()->sendDice(); }

private:
    // Looked up on each send and not stored, since a change of conversation replaces the
    // controller. With none, the send methods return false and nothing is sent.
    ChatMessageController* controller() const { return page_ ? page_->controller_.get() : nullptr; }
    QPointer<ChatPageState> page_;
};

// Runs again for each new controller, because createController() attaches the known input once
// more. That is why the connections below are dropped before they are made: otherwise one drop or
// paste would be handled twice.
void ChatPageState::attachInput(ChatInputState* input) {
    input_ = input;
    if (!input) return;
    input->setConversation(conversation_);
    input->setConversationId(chatPageConversationId(conversation_));
    if (controller_) input->setMyUserId(controller_->myUserIdText());
    QObject::disconnect(inputMentions_);
    // Once a mention is in the text, the controller's picker has done its work and is closed.
    inputMentions_ = connect(input, &ChatInputState::mentionAdded, this, [this] {
        if (controller_) controller_->closeMentionPicker();
    });
    // One outbox for the page: the text road, the quote and the mentions.
    // Its toasts reach the user through the controller.
    input->setOutbox(controller_ ? controller_->outbox() : nullptr, false);
    QObject::disconnect(inputFiles_);
    QObject::disconnect(inputPicture_);
    // Dropped files and pasted pictures first lead to a confirmation on the page, not to a send.
    inputFiles_ = connect(input, &ChatInputState::filesSendRequested, this, &ChatPageState::sendDroppedFiles);
    inputPicture_ =
        connect(input, &ChatInputState::pastedImageSendRequested, this, &ChatPageState::sendPastedImageBytes);
    QObject::disconnect(inputFilePick_);
    QObject::disconnect(inputMediaPick_);
    inputFilePick_ = connect(input, &ChatInputState::filePickRequested, this,
                             [this] { spawn(pickAndSendFile(), QStringLiteral("pick file")); });
    inputMediaPick_ = connect(input, &ChatInputState::mediaPickRequested, this,
                              [this] { spawn(pickAndSendMedia(), QStringLiteral("pick media")); });
    input->setProperty("fileSendingAvailable", true);
    attachVoiceInput(input);
    input->setSendTarget(std::make_shared<InputSendTarget>(this));
}

// Hold to talk: the input's press, release and cancel go to the
// controller's recorder road, and its state back to the input.
void ChatPageState::attachVoiceInput(ChatInputState* input) {
    // Also cuts the link to the previous controller's recording state, so an old recording cannot
    // change the field.
    for (QMetaObject::Connection& c : inputVoice_) QObject::disconnect(c);
    inputVoice_.clear();
    QPointer<ChatPageState> self(this);
    // The three requests look up controller_ when they arrive, so they reach the controller the
    // page has at that moment.
    inputVoice_.append(connect(input, &ChatInputState::voiceRecordStartRequested, this, [self] {
        if (self && self->controller_) self->controller_->startRecording();
    }));
    inputVoice_.append(connect(input, &ChatInputState::voiceRecordFinishRequested, this, [self] {
        if (self && self->controller_) self->controller_->finishRecording();
    }));
    inputVoice_.append(connect(input, &ChatInputState::stopRecordingRequested, this, [self] {
        if (self && self->controller_) self->controller_->cancelRecording();
    }));
    // Without a controller there is no recording state to show; createController() attaches the
    // input again and then makes the link below.
    if (!controller_) return;
    QPointer<ChatInputState> field(input);
    QPointer<ChatMessageController> controller(controller_.get());
    // Bound to this one controller, unlike the requests above, and so renewed with each new one.
    // Both ends are checked, as either may be gone.
    inputVoice_.append(connect(controller_.get(), &ChatMessageController::recordingChanged, this, [field, controller] {
        if (!field || !controller) return;
        field->setRecordingActive(controller->isRecording());
        field->setRecordingSeconds(controller->recordingSeconds());
    }));
}

// Looks through the loaded messages only; an id that is not among them leaves the present reply
// target as it is.
void ChatPageState::quoteMessage(const QString& messageId) {
    if (!controller_ || !input_ || messageId.isEmpty()) return;
    for (const ChatMessage& m : controller_->messages()) {
        if (m.rowId() == messageId) {
            input_->setReplyTarget(m.toMap());
            return;
        }
    }
}

void ChatPageState::mentionSenderOf(const QString& messageId) {
    if (!controller_ || messageId.isEmpty()) return;
    for (const QVariant& v : controller_->messageList()) {
        const QVariantMap m = v.toMap();
        if (messageRowId(m) != messageId) continue;
        const QString senderId = toStringOrEmpty(m.value(QStringLiteral("senderId")));
        // Trimmed, so a name of blanks counts as missing and the member's names are tried.
        QString name = toStringOrEmpty(m.value(QStringLiteral("senderName"))).trimmed();
        // A message that came without its sender's name: the member's name
        // in this group, as the sender line shows it, before the bare id.
        const QVariantMap member = controller_->memberMap().value(senderId).toMap();
        for (const char* key : {"myNickname", "displayName", "display_name"}) {
            // Stops as soon as a name is known. With senderName " ", myNickname "" and displayName
            // "Ann" the result is "Ann"; if all are empty, the sender's id stands in below.
            if (!name.isEmpty()) break;
            name = toStringOrEmpty(member.value(QLatin1String(key))).trimmed();
        }
        mentionUserFromAvatar(senderId, name.isEmpty() ? senderId : name);
        return;
    }
}

// Asks for a mention only in a group, for somebody other than the user, and while a mute does not
// block the input. In other cases the call does nothing and shows no message.
void ChatPageState::mentionUserFromAvatar(const QString& userId, const QString& name) {
    if (!controller_ || !controller_->isGroup() || userId.isEmpty() || userId == controller_->myUserIdText() ||
        controller_->isInputBlockedByMute()) {
        return;
    }
    Q_EMIT mentionRequested(userId, name);
}

// Works once per page. Later controllers come from setConversation(), which relies on opened_
// being true.
void ChatPageState::open() {
    if (opened_) return;
    opened_ = true;
    createController();
}

// Returns a working object even when the page has no such service, so callers need no null check.
// meetingStates() and messageStore() follow the same pattern.
std::shared_ptr<ChatTransport> ChatPageState::transport() const {
    if (auto transport = serviceOf(&PageServices::transport, services_, this)) return transport;
    return std::make_shared<NoChatTransport>();
}

std::shared_ptr<MeetingStates> ChatPageState::meetingStates() const {
    if (auto meetings = serviceOf(&PageServices::meetingStates, services_, this)) return meetings;
    return std::make_shared<NoMeetingStates>();
}

std::shared_ptr<MessageStore> ChatPageState::messageStore() const {
    if (auto messages = serviceOf(&PageServices::messages, services_, this)) return messages;
    return std::make_shared<NoMessageStore>();
}

// Starts from the empty tools and replaces them one by one, so a page with just an uploader keeps
// the empty voice, processing and file tools.
ChatMediaTools ChatPageState::chatMedia() const {
    ChatMediaTools media = ChatMediaTools::none();
    if (PageServices* page = services()) {
        if (page->uploads) media.uploader = page->uploads;
        if (page->mediaProcessing) media.processor = page->mediaProcessing;
        if (page->voiceCapture) media.voice = page->voiceCapture;
        if (page->localMedia) media.files = page->localMedia;
    }
    return media;
}

void ChatPageState::createController() {
    // The kept row contents belong to the conversation before, so they go before the model asks
    // for new rows.
    rows_.clear();
    ChatOpenRequest request{conversation_, jumpTarget_, openedFromNotification_};
    PageServices* page = services();
    // A page without the group services (shown alone) hears no group and
    // keeps no members.
    std::shared_ptr<GroupChannel> groups = page ? page->groups : nullptr;
    if (!groups) groups = std::make_shared<NoGroupChannel>();
    std::shared_ptr<GroupStore> groupStore = page ? page->groupStore : nullptr;
    if (!groupStore) groupStore = std::make_shared<NoGroupStore>();
    controller_ = std::make_unique<ChatMessageController>(
        std::move(request), ChatServices{.conversations = page ? page->conversations : nullptr,
                                         .media = chatMedia(),
                                         .groups = std::move(groups),
                                         .groupStore = std::move(groupStore),
                                         .transport = transport(),
                                         .messages = messageStore()});
    ChatMessageController* c = controller_.get();
    if (page && page->account) {
        // The lambda holds the account service itself, not the page or its services, so it needs
        // neither when it runs.
        c->setFriendshipCheck([account = page->account](QVariantMap conversation, QString peer) {
            return account->checkFriendship(std::move(conversation), std::move(peer));
        });
    }
    connect(c, &ChatMessageController::toastRequested, this,
            [](const QString& text, const QString& type) { AppToast::instance().show(text, chatPageToastType(type)); });
    connect(c, &ChatMessageController::changed, this, &ChatPageState::headerChanged);
    connect(c, &ChatMessageController::opened, this, &ChatPageState::afterOpen);
    // The page's own map (its title's member count, the pages opened from
    // it) takes the stored keys its opener did not hand, as the controller's.
    connect(c, &ChatMessageController::storedConversationAdopted, this, [this](const QVariantMap& added) {
        // Only missing keys are filled in: a value the opener gave, even an empty one, is kept.
        for (auto it = added.cbegin(); it != added.cend(); ++it) {
            if (!conversation_.contains(it.key())) conversation_.insert(it.key(), it.value());
        }
        Q_EMIT conversationChanged();
        Q_EMIT headerChanged();
    });
    connect(c, &ChatMessageController::draftLoaded, this, [this, c] {
        // An empty draft is not announced, so the field is left as it is.
        if (!c->draft().isEmpty()) Q_EMIT draftRestored(c->draft());
    });
    connect(c, &ChatMessageController::scrollToSeqRequested, this, [this](qint64 seq) { scrollToSeq(double(seq)); });
    // The model and then the input get the controller before controllerChanged is emitted, so
    // listeners find both already switched.
    model_.setController(c);
    if (input_) attachInput(input_);
    Q_EMIT controllerChanged();
    Q_EMIT headerChanged();
    // Started last, so that what it emits while opening, such as toasts, a loaded draft or opened,
    // finds the connections, the model and the input in place.
    c->start();
}

// Ends the controller in a fixed order: the model lets go first, so it no longer reads from a
// controller that is being disposed, and then the text is saved as the draft. Emitting
// controllerChanged is left to the caller.
void ChatPageState::endController(const QString& inputText) {
    if (!controller_) return;
    model_.setController(nullptr);
    controller_->disposeSavingDraft(inputText);
    // Deleted from the loop: a signal of its own may be on the stack.
    controller_.release()->deleteLater();
    // A pending scroll names a row of the list that has just gone.
    scroll_.reset();
}

void ChatPageState::close(const QString& inputText) {
    // A second close, or one before open(), finds no controller and changes nothing, so a draft is
    // not saved twice.
    if (!controller_) return;
    endController(inputText);
    Q_EMIT controllerChanged();
    Q_EMIT scrollPendingChanged();
}

void ChatPageState::afterOpen() {
    if (!controller_) return;
    const auto first = controller_->firstUnreadSeqId();
    // The first unread message counts when there is one, otherwise the point the peer has read to.
    // A first unread seq of 40 gives 40; with no unread message and a peer point of 0 the banner
    // stays hidden.
    const qint64 readPoint = first ? *first : controller_->peerReadSeqId();
    // A page that kept its local history marks the first unread message
    // with the divider instead.
    setShowUnreadBanner(controller_->recentHistorySession() && readPoint > 0);
    Q_EMIT opened();
}

void ChatPageState::setShowUnreadBanner(bool show) {
    // The signal goes out on a real change only, so callers may set the same value again freely.
    if (show == showUnreadBanner_) return;
    showUnreadBanner_ = show;
    Q_EMIT showUnreadBannerChanged();
}

void ChatPageState::unreadBannerTapped() {
    if (controller_) controller_->jumpToFirstUnread();
    setShowUnreadBanner(false);
}

// Builds a group's title as name and member count, and any other chat's from the peer's remark or
// name. The controller's conversation is preferred; the page's own map serves before open() and
// after close().
QString ChatPageState::title() const {
    const QVariantMap c = controller_ ? controller_->conversation() : conversation_;
    if (toIntOr(c.value(QStringLiteral("type")), 0) == 1) {
        // Absent means missing or null; the first present spelling counts.
        const auto firstPresent = [&c](std::initializer_list<const char*> keys) {
            // The first spelling that is present ends the search even when its text is empty, so
            // an empty groupRemark hides a filled group_remark.
            for (const char* key : keys) {
                const QVariant v = c.value(QLatin1String(key));
                if (chatPagePresent(v)) return v;
            }
            return QVariant();
        };
        const QVariant remark = firstPresent({"groupRemark", "group_remark"});
        const QVariant group = firstPresent({"groupName", "group_name", "name"});
        QString name = QStringLiteral("群聊");
        // For groups an empty remark does not count: with groupRemark "", groupName "Team" and 5
        // members the title is "Team(5)". A value that is not a string is passed over as well.
        if (remark.typeId() == QMetaType::QString && !remark.toString().isEmpty()) {
            name = remark.toString();
        } else if (group.typeId() == QMetaType::QString && !group.toString().isEmpty()) {
            name = group.toString();
        }
        return name + QLatin1Char('(') + QString::number(memberCount()) + QLatin1Char(')');
    }
    // Presence, not emptiness: a remark set to "" is the title.
    for (const char* key : {"peer_remark", "peerRemark", "name"}) {
        const QVariant v = c.value(QLatin1String(key));
        if (chatPagePresent(v)) return v.toString();
    }
    return QStringLiteral("Chat");
}

int ChatPageState::memberCount() const {
    if (controller_) {
        const QVariantMap members = controller_->memberMap();
        // An empty member map means no count can be taken from it, so the number in the
        // conversation map is used. A missing number there ends as 0.
        if (!members.isEmpty()) return int(members.size());
    }
    const QString count = chatPageFirstText(conversation_, {"memberCount", "member_count"});
    return int(parseIntOrZero(count));
}

QString ChatPageState::selectionTitle() const {
    // Without a selection this is a prompt to choose messages; with three selected it reads "已选 3
    // 条".
    if (selected_.isEmpty()) return QStringLiteral("请选择消息");
    return QStringLiteral("已选 ") + QString::number(selected_.size()) + QStringLiteral(" 条");
}

QStringList ChatPageState::selectedIds() const { return selectedOrder_; }

// Begins a fresh selection each time. If the message it starts from is a notice, the mode is
// entered with nothing selected.
void ChatPageState::enterSelectionMode(const QString& messageId) {
    selectionMode_ = true;
    selected_.clear();
    selectedOrder_.clear();
    if (!messageId.isEmpty() && !isNoticeListed(messageId)) {
        selected_.insert(messageId);
        selectedOrder_.append(messageId);
    }
    // Raised before the signal, so a listener that reads it sees the new number.
    ++selectionRevision_;
    Q_EMIT selectionChanged();
}

void ChatPageState::toggleSelection(const QString& messageId) {
    if (messageId.isEmpty()) return;
    // Removal comes first, so a selected message can be taken out even when the limit is reached
    // or it has since become a notice.
    if (selected_.remove(messageId)) {
        selectedOrder_.removeAll(messageId);
    } else if (isNoticeListed(messageId)) {
        // The notice of a recall stands for a message that is gone, a system
        // notice for none at all: there is nothing to forward, delete or
        // report in either.
        return;
    } else if (selected_.size() >= kMaxSelected) {
        AppToast::instance().show(QStringLiteral("最多选择 100 条消息"), AppToast::Info);
        return;
    } else {
        // The set answers quickly whether an id is selected, and the list keeps the order of
        // choosing. The two must change together, as selectedIds() and the row decorator read the
        // list while redrawing compares the sets.
        selected_.insert(messageId);
        selectedOrder_.append(messageId);
    }
    ++selectionRevision_;
    Q_EMIT selectionChanged();
}

void ChatPageState::exitSelectionMode() {
    selectionMode_ = false;
    clearSelection();
}

// Leaves selection mode as well as emptying it, and emits selectionChanged even when nothing was
// selected.
void ChatPageState::clearSelection() {
    selectionMode_ = false;
    selected_.clear();
    selectedOrder_.clear();
    ++selectionRevision_;
    Q_EMIT selectionChanged();
}

// News about another conversation is ignored. The controller goes first, because the page then
// copies the cleared values from it.
void ChatPageState::onHistoryCleared(const QString& conversationId) {
    if (!controller_ || conversationId.isEmpty() || conversationId != controller_->conversationIdText()) return;
    controller_->onHistoryCleared(conversationId);
    // The page's own map follows, for the pages opened from it.
    for (const char* key : {"lastMessageContent", "lastMessageContentType", "lastMessageTime", "unreadCount"}) {
        // Copies these four fields only. A key the controller's map lacks is stored as an invalid
        // value, which chatPagePresent() takes as absent.
        conversation_.insert(QLatin1String(key), controller_->conversation().value(QLatin1String(key)));
    }
    Q_EMIT conversationChanged();
    // The conversation list re-reads its local data.
    if (PageServices* page = services(); page && page->friendEvents) page->friendEvents->notifyConversationsChanged();
}

void ChatPageState::applyConversationUpdate(const QVariantMap& updated) {
    const QString id = chatPageConversationId(updated);
    if (id.isEmpty() || id != chatPageConversationId(conversation_)) return;
    // An update overwrites existing values, unlike the stored keys adopted in createController(),
    // which just fill gaps. Keys the update does not name are kept.
    for (auto it = updated.cbegin(); it != updated.cend(); ++it) conversation_.insert(it.key(), it.value());
    if (controller_) controller_->mergeConversation(updated);
    Q_EMIT conversationChanged();
    Q_EMIT headerChanged();
}

void ChatPageState::onScroll(double pixels, double extent) {
    // At exactly kScrollToBottomFrom the button is still hidden. The signal is sent when the limit
    // is crossed, not on each movement.
    const bool show = pixels > kScrollToBottomFrom;
    if (show != showScrollToBottom_) {
        showScrollToBottom_ = show;
        Q_EMIT showScrollToBottomChanged();
    }
    // Passed on for every movement, whether or not the button changed.
    if (controller_) controller_->onScroll(pixels, extent);
}

void ChatPageState::scrollToMessage(const QString& messageId) {
    // Replaces a scroll that is still waiting, with its count of tries back at 0. A request holds
    // either an id or a seq, and tryScroll() uses the seq when it is set.
    scroll_ = ScrollRequest{messageId, std::nullopt, 0};
    Q_EMIT scrollPendingChanged();
    tryScroll();
}

// The seq comes in as a double, which holds whole numbers exactly up to 2 to the power of 53, and
// is turned back into an integer for the search.
void ChatPageState::scrollToSeq(double seqId) {
    scroll_ = ScrollRequest{QString(), qint64(seqId), 0};
    Q_EMIT scrollPendingChanged();
    tryScroll();
}

// Retries a waiting scroll after each drawn frame, since rows may be added to the model between
// frames.
void ChatPageState::frameDrawn() {
    if (scroll_) tryScroll();
}

void ChatPageState::tryScroll() {
    if (!scroll_) return;
    // Without a controller there is no list to wait for, so the request is dropped at once and not
    // retried.
    if (!controller_) {
        scroll_.reset();
        Q_EMIT scrollPendingChanged();
        return;
    }
    // The immediate try from scrollToMessage() or scrollToSeq() counts as the first; the later
    // ones come from frameDrawn().
    ++scroll_->attempt;
    const int index = scroll_->seqId ? model_.indexOfSeq(*scroll_->seqId) : model_.indexOfId(scroll_->messageId);
    if (index < 0) {
        // Not listed (yet): the next frame tries again, six tries in all.
        if (scroll_->attempt >= kScrollTries) {
            scroll_.reset();
            Q_EMIT scrollPendingChanged();
        }
        return;
    }
    // Cleared before the signals, so a handler that starts another scroll does not have its new
    // request wiped out here.
    scroll_.reset();
    Q_EMIT scrollPendingChanged();
    Q_EMIT scrollToIndexRequested(index);
}

}  // namespace qv::ui

namespace qv::ui {

void ChatPageState::rowTapped(const QString& messageId) {
    // Notices react in neither mode. In selection mode a tap toggles the row, and otherwise only
    // personal and group cards respond.
    if (isNoticeListed(messageId)) return;
    if (selectionMode_) {
        if (!messageId.isEmpty()) toggleSelection(messageId);
        return;
    }
    const auto message = listedMessage(messageId);
    if (!message) return;
    const int type = contentTypeOfMessage(*message);
    if (type != MessageContentType::personalCard && type != MessageContentType::groupCard) return;
    QString id;
    // The message's id may stand under any of three keys, and the first that is not empty is
    // taken. If none is, the card is still opened, with an empty id.
    for (const char* key : {"id", "_id", "messageId"}) {
        id = toStringOrEmpty(message->value(QLatin1String(key)));
        if (!id.isEmpty()) break;
    }
    Q_EMIT cardRequested(parseCardContent(*message), id);
}

bool ChatPageState::openLink(const QString& url) {
    // Only web addresses are passed on. True means that the request was emitted, not that a
    // browser has opened the page.
    if (!isHttpUrl(url)) return false;
    // The page that says the browser takes it over opens the link (once).
    Q_EMIT externalLinkRequested(url);
    return true;
}

void ChatPageState::openPinnedMessage(const QVariantMap& entry) {
    if (!controller_) return;
    const QVariant seqValue = entry.value(QStringLiteral("seqId"));
    const bool hasSeq = chatPagePresent(seqValue);
    const qint64 seq = hasSeq ? parseIntOrZero(seqValue) : 0;
    const QString id = toStringOrEmpty(entry.value(QStringLiteral("messageId")));
    // An entry with neither a seq nor an id points nowhere.
    if (!hasSeq && id.isEmpty()) return;
    for (const QVariant& v : controller_->messageList()) {
        const QVariantMap m = v.toMap();
        const QString listedId = toStringOrEmpty(m.value(QStringLiteral("id")));
        const QVariant listedSeq = m.value(QStringLiteral("seqId"));
        // Either the id or the seq is enough: an entry with id "x" and seq 40 also matches a
        // listed message with id "y" and seq 40. A missing seq on one side is not compared, so it
        // cannot pass for 0.
        const bool match = (!id.isEmpty() && listedId == id) ||
                           (hasSeq && chatPagePresent(listedSeq) && parseIntOrZero(listedSeq) == seq);
        if (!match) continue;
        if (listedId.isEmpty()) return;
        // The seq is preferred because that jump also highlights the row; a message without one is
        // merely scrolled to.
        if (chatPagePresent(listedSeq)) {
            controller_->jumpToSeq(parseIntOrZero(listedSeq));  // highlights for 2 s
        } else {
            scrollToMessage(listedId);
        }
        return;
    }
    // The message is not loaded, so the page is asked to reopen around its seq. An entry that has
    // just an id does nothing here.
    if (hasSeq) Q_EMIT reopenAtSeqRequested(double(seq));
}

void ChatPageState::unpinFromBar(const QString& messageId) {
    if (controller_ && !messageId.isEmpty()) controller_->unpinMessage(messageId);
}

// Collects the pictures oldest first, from a list that is newest first, skipping recalled messages
// and pictures without an address. The position is written only if messageId is among them, so the
// caller must set a default beforehand.
QStringList ChatPageState::photoGallery(const QString& messageId, int* index) const {
    QStringList urls;
    if (!controller_) return urls;
    const QVariantList messages = controller_->messageList();
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const QVariantMap m = it->toMap();
        if (isTrue(m.value(QStringLiteral("isRecalled")))) continue;
        const BubbleChoice choice = chooseMessageBubble(m);
        if (choice.kind != BubbleKind::image || choice.url.isEmpty()) continue;
        // Taken before the picture is appended, so the present size is its position: with two
        // pictures already collected, it gets 2.
        if (index && toStringOrEmpty(m.value(QStringLiteral("id"))) == messageId) *index = int(urls.size());
        // An enciphered picture is shown through the image provider, by its
        // descriptor, as its row shows it: its address alone holds cipher.
        QString source = choice.url;
        // A local path is used as it is; only a web address can need the content's descriptor.
        if (choice.url.startsWith(QLatin1String("http"))) {
            const std::optional<QVariantMap> media = decodeContentMap(contentOfMessage(m));
            if (media && !MediaImageSources::encryptedDescriptorOf(*media).isEmpty()) {
                source = MediaImageSources::sourceFor(*media, false);
            }
        }
        urls.append(source);
    }
    return urls;
}

QStringList ChatPageState::photoGalleryUrls() const { return photoGallery(QString(), nullptr); }

int ChatPageState::photoGalleryIndex(const QString& messageId) const {
    // A message that is not among the pictures gives 0, the first one. The number fits
    // photoGalleryUrls() as long as the message list has not changed between the two calls.
    int index = 0;
    photoGallery(messageId, &index);
    return index;
}

// The first of the three spellings that is present counts, even if its text is empty.
QString ChatPageState::peerUserId() const {
    return chatPageFirstText(conversation_, {"peerId", "peerUserId", "peer_user_id"});
}

bool ChatPageState::canStartCall() const { return serviceOf(&PageServices::calls, services_, this) != nullptr; }

void ChatPageState::callButtonPressed() {
    // Only written to the log: the call itself starts from callPicked(), once voice or video is
    // chosen.
    const bool group = controller_ ? controller_->isGroup() : false;
    const bool official = controller_ ? controller_->isOfficialAccount() : false;
    ImLogger::instance().info("IM_CALL", "appbar call tapped",
                              {{QStringLiteral("isGroup"), group}, {QStringLiteral("isOfficial"), official}});
}

void ChatPageState::callPicked(int callType) {
    // Type 1 is a video call; any other number is treated as voice in the log and the toasts.
    ImLogger::instance().event(QStringLiteral("IM_CALL"), callType == 1 ? QStringLiteral("appbar pick video")
                                                                        : QStringLiteral("appbar pick voice"));
    startCall(callType);
}

// Works out whom to call, then hands over to the call service. The steps are logged on the way,
// with the names of the conversation's keys and not their values.
void ChatPageState::startCall(int callType) {
    if (!controller_) return;
    const bool group = controller_->isGroup();
    const QString myUserId = controller_->myUserIdText();
    const QVariantMap& conversation = controller_->conversation();
    ImLogger::instance().event(
        QStringLiteral("IM_CALL"), QStringLiteral("startCallFromChat enter"),
        {{QStringLiteral("callType"), callType == 1 ? QStringLiteral("video") : QStringLiteral("voice")},
         {QStringLiteral("isGroup"), group},
         {QStringLiteral("convId"), controller_->conversationIdText()},
         {QStringLiteral("contactKeys"), QStringList(conversation.keys())},
         {QStringLiteral("hasPeerId"), conversation.contains(QStringLiteral("peerId"))},
         {QStringLiteral("hasPeerUserId"),
          conversation.contains(QStringLiteral("peerUserId")) || conversation.contains(QStringLiteral("peer_user_id"))},
         {QStringLiteral("hasMyUserId"), !myUserId.isEmpty()}});
    // The peer is worked out from the conversation together with the loaded messages, so the
    // result can depend on what is loaded at the time.
    const ChatCallPeer peer = chatCallPeer(controller_->conversation(), group, myUserId, controller_->messageList());
    // Without a user id there is nobody to ring, so the call ends here with a toast and the
    // service is not asked.
    if (peer.userId.isEmpty()) {
        ImLogger::instance().warn("IM_CALL", "startCallFromChat abort: empty targetId",
                                  {{QStringLiteral("isGroup"), group},
                                   {QStringLiteral("convId"), controller_->conversationIdText()},
                                   {QStringLiteral("contactKeys"), QStringList(controller_->conversation().keys())}});
        AppToast::instance().show(QStringLiteral("无法获取对方用户信息，请返回重新进入聊天"));
        return;
    }
    ImLogger::instance().event(
        QStringLiteral("IM_CALL"), QStringLiteral("startCallFromChat → calling CallService.startCall"),
        {{QStringLiteral("callType"), callType == 1 ? QStringLiteral("video") : QStringLiteral("voice")},
         {QStringLiteral("hasTarget"), true},
         {QStringLiteral("hasMyUserId"), !myUserId.isEmpty()}});
    // The service is looked up at the moment of the call, so a page without one still gets this
    // far and answers with a toast.
    if (const auto calls = serviceOf(&PageServices::calls, services_, this)) {
        calls->startCall(peer.userId, callType, peer.name, peer.avatar);
    } else {
        // Calls are not part of this build yet: say so rather than nothing.
        AppToast::instance().show(callType == 1 ? QStringLiteral("暂不支持视频通话")
                                                : QStringLiteral("暂不支持语音通话"));
    }
}

}  // namespace qv::ui
