/*
 * Holds what a details page shows of one conversation and carries out its edits. setConversation()
 * fills the fields from the chat page's map, and start() then lets the stored row overrule pin,
 * mute and remark. An edit changes the fields and spawns its command without awaiting the result.
 * A clear runs as a static coroutine with its own handles on the stores and comes back through
 * finishClear() only while the page lives. Code that resumes after a wait therefore checks a
 * QPointer before it touches the page.
 */
#include "ui/details/conversation_details_state.h"

#include "core/base/message_content_type.h"
#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/api/conversation_store.h"
#include "im/api/message_store.h"
#include "im/conversations/conversation_api.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"

namespace qv::ui {

namespace {

const QString kClearFailed = QStringLiteral("清空失败，请检查网络后重试");
const QString kCleared = QStringLiteral("聊天记录已清空");

// Counts a running task of the page for as long as its frame lives.
struct DetailsTaskMark {
    // The count is shared, so a task that ends after the page is destroyed still has a valid
    // number to decrement. Copying is deleted because a second destructor would count the same
    // task down twice.
    explicit DetailsTaskMark(std::shared_ptr<int> counter) : counter_(std::move(counter)) { ++*counter_; }
    ~DetailsTaskMark() { --*counter_; }
    DetailsTaskMark(const DetailsTaskMark&) = delete;
    DetailsTaskMark& operator=(const DetailsTaskMark&) = delete;
    std::shared_ptr<int> counter_;
};

// The table is held by each read and write itself: a clear runs on after
// the page has gone.
QCoro::Task<std::optional<QVariantMap>> detailsRow(std::shared_ptr<ConversationStore> store, QString id) {
    // The store is a by-value parameter and so lives in the coroutine frame until the read ends,
    // even if the page swaps its own store meanwhile.
    auto read = store->getConversation(std::move(id));
    co_return co_await std::move(read);
}

// True for true and for the number 1, as the list and the server write it.
bool detailsFlag(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            // A number is true only when it equals 1, so 0 and 2 are both false. A text such as
            // "1" reaches the default branch and is false too.
            return v.toDouble() == 1.0;
        default:
            return false;
    }
}

// An empty text does not stop the search here: with conversationId "" and id "c7" the result is
// "c7". firstPresent() differs in exactly this.
QString detailsText(const QVariantMap& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString v = toStringOrEmpty(map.value(QLatin1String(key)));
        if (!v.isEmpty()) return v;
    }
    return {};
}

// The first of the keys whose value is not null (an empty text counts).
QString firstPresent(const QVariantMap& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QVariant v = map.value(QLatin1String(key));
        if (!isNullValue(v)) return toStringOrEmpty(v);
    }
    return {};
}

}  // namespace

// conversations_ is declared before settings_, so its default initialiser has already run when the
// settings take the pointer. Reordering the members would hand them an unset one.
ConversationDetailsState::ConversationDetailsState(QObject* parent)
    : QObject(parent),
      settings_(std::make_shared<AccessConversationSettings>(conversations_)),
      history_(std::make_shared<NoMessageStore>()),
      server_(std::make_shared<NoServerHistory>()),
      toasts_(std::make_shared<AppToasts>()) {}

ConversationDetailsState::ConversationDetailsState(std::shared_ptr<ConversationStore> store,
                                                   std::shared_ptr<ConversationSettings> settings,
                                                   std::shared_ptr<MessageHistory> history,
                                                   std::shared_ptr<ServerHistory> server,
                                                   std::shared_ptr<Toasts> toasts, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      history_(std::move(history)),
      server_(std::move(server)),
      toasts_(std::move(toasts)) {
    // Only the store is replaced. The commands stay the no-op ones, because changes go through the
    // settings passed in and this object uses conversations_ for loadRow() and the clear.
    conversations_->store = std::move(store);
}

void ConversationDetailsState::classBegin() {
    // Writes into the shared access object instead of replacing it: settings_ holds the same
    // object, and a new one would leave the settings on the old table. A service the engine lacks
    // leaves the default in place.
    if (auto store = serviceOf(&PageServices::conversations, nullptr, this)) conversations_->store = std::move(store);
    if (auto commands = serviceOf(&PageServices::conversationCommands, nullptr, this)) {
        conversations_->commands = std::move(commands);
    }
    if (auto history = serviceOf(&PageServices::messages, nullptr, this)) history_ = std::move(history);
    if (auto server = serviceOf(&PageServices::serverHistory, nullptr, this)) server_ = std::move(server);
}

// Every field is overwritten, so a key missing from the new map gives false or an empty text, not
// the previous conversation's value. The signal comes last, when all fields belong to the same
// conversation.
void ConversationDetailsState::setConversation(const QVariantMap& conversation) {
    conversation_ = conversation;
    conversationId_ = detailsText(conversation, {"conversationId", "id"});
    pinned_ = detailsFlag(conversation.value(QStringLiteral("pinned")));
    muted_ = detailsFlag(conversation.value(QStringLiteral("muted")));
    remark_ = detailsText(conversation, {"peer_remark", "peerRemark"});
    peerId_ = detailsText(conversation, {"peerId", "peerUserId", "peer_user_id"});
    avatarUrl_ = detailsText(conversation, {"avatar", "peerUserAvatar", "peer_user_avatar"});
    // A remark that is present but empty wins over the name here; headerName() then falls back to
    // the peer id.
    displayName_ = firstPresent(conversation, {"peer_remark", "peerRemark", "name", "peerUserName", "peer_user_name"});
    Q_EMIT changed();
}

void ConversationDetailsState::setHistoryListener(QObject* listener) {
    if (historyListener_ == listener) return;
    historyListener_ = listener;
    Q_EMIT historyListenerChanged();
}

QString ConversationDetailsState::remarkLabel() const { return remark_.isEmpty() ? QStringLiteral("未设置") : remark_; }

void ConversationDetailsState::start() {
    // Without an id the call is dropped and not repeated later, so the conversation must be set
    // before start().
    if (conversationId_.isEmpty()) return;
    spawn(loadRow(conversationId_), QStringLiteral("details row"));
}

QCoro::Task<void> ConversationDetailsState::loadRow(QString conversationId) {
    // Taken before the first wait, since the page may be deleted while the read is pending.
    const QPointer<ConversationDetailsState> self(this);
    const DetailsTaskMark mark(inFlight_);
    std::optional<QVariantMap> row;
    try {
        auto read = detailsRow(conversations_->store, conversationId);
        row = co_await std::move(read);
    } catch (...) {
        row.reset();  // no store: the map's values stay
    }
    // The answer is dropped when the page is gone, when there is no row, or when the page moved on
    // meanwhile: a row read for "a" must not overwrite the flags of "b".
    if (!self || !row || conversationId != conversationId_) co_return;
    pinned_ = toIntOr(row->value(QStringLiteral("pinned")), 0) == 1;
    muted_ = toIntOr(row->value(QStringLiteral("muted")), 0) == 1;
    remark_ = toStringOrEmpty(row->value(QStringLiteral("peer_remark")));
    Q_EMIT changed();
}

void ConversationDetailsState::togglePinned(bool value) {
    if (conversationId_.isEmpty()) return;
    spawn(settings_->setPinned(conversationId_, value), QStringLiteral("details pin"));
    // The value stands until the row is read or a map is set again; the outcome of the command
    // does not come back here.
    pinned_ = value;
    Q_EMIT changed();
}

void ConversationDetailsState::toggleMuted(bool value) {
    if (conversationId_.isEmpty()) return;
    spawn(settings_->setMuted(conversationId_, value), QStringLiteral("details mute"));
    muted_ = value;
    Q_EMIT changed();
}

void ConversationDetailsState::saveRemark(const QString& text) {
    // Trimming comes before the cut, so leading blanks do not use up the limit: two blanks and 20
    // characters keep all 20, while 25 characters lose the last five.
    const QString remark = text.trimmed().left(kRemarkMaxLength);
    remark_ = remark;
    // Removing the remark brings back the peer's own name from the map and, if that is empty too,
    // the peer id.
    displayName_ = !remark.isEmpty() ? remark : detailsText(conversation_, {"name", "peerUserName", "peer_user_name"});
    if (displayName_.isEmpty()) displayName_ = peerId_;
    // An empty remark is kept as null, not as "": firstPresent() skips null, so setting this map
    // again finds the name and not an empty display name.
    const QVariant stored = remark.isEmpty() ? QVariant() : QVariant(remark);
    conversation_.insert(QStringLiteral("peer_remark"), stored);
    conversation_.insert(QStringLiteral("peerRemark"), stored);
    Q_EMIT changed();
    // Without an id the page still shows the new remark, but nothing is stored or announced.
    if (conversationId_.isEmpty()) return;
    spawn(settings_->setPeerRemark(conversationId_, remark), QStringLiteral("details remark"));
    Q_EMIT conversationUpdated(QVariantMap{{QStringLiteral("id"), conversationId_},
                                           {QStringLiteral("conversationId"), conversationId_},
                                           {QStringLiteral("peer_remark"), stored},
                                           {QStringLiteral("peerRemark"), stored}});
}

void ConversationDetailsState::clearHistory() {
    if (conversationId_.isEmpty() || clearing_) return;
    // Set before the task is made: a QCoro task runs at once up to its first real wait, so a clear
    // that fails immediately may already have reset the flag when spawn() is called. It also turns
    // away a second clear while one runs.
    clearing_ = true;
    Q_EMIT changed();
    spawn(runClear(conversations_->store, history_, server_, toasts_, conversationId_,
                   QPointer<ConversationDetailsState>(this), historyListener_, inFlight_),
          QStringLiteral("clear history"));
}

QCoro::Task<void> ConversationDetailsState::runClear(std::shared_ptr<ConversationStore> store,
                                                     std::shared_ptr<MessageHistory> history,
                                                     std::shared_ptr<ServerHistory> server,
                                                     std::shared_ptr<Toasts> toasts, QString conversationId,
                                                     QPointer<ConversationDetailsState> self,
                                                     QPointer<QObject> listener, std::shared_ptr<int> inFlight) {
    const DetailsTaskMark mark(inFlight);
    QVariantMap answer;
    try {
        // The server goes first, so a refusal or an error leaves the local messages and row
        // untouched.
        auto request = server->clear(conversationId);
        answer = co_await std::move(request);
    } catch (...) {
        answer.clear();  // a thrown error is a failure like any other
    }
    const QVariant success = answer.value(QStringLiteral("success"));
    // Only a real boolean true counts. A missing key, the number 1 or the text "true" is treated
    // as a failure.
    if (!(success.typeId() == QMetaType::Bool && success.toBool())) {
        if (self) {
            toasts->show(kClearFailed);
            self->finishClear(false, conversationId);
        }
        co_return;
    }
    bool stored = true;
    try {
        // The highest sequence id the clear covers. A reply with 120 is used as it is; a reply
        // without one gives 0, and the newest stored id, say 57, is taken instead. With neither,
        // the boundary stays 0.
        qint64 boundary = toIntOr(answer.value(QStringLiteral("hiddenBeforeSeqId")), 0);
        if (boundary < 1) {
            // Read before anything is deleted: afterwards there is no maximum.
            auto read = history->getMaxSeqIds();
            const QMap<QString, qint64> maxima = co_await std::move(read);
            boundary = maxima.value(conversationId, 0);
        }
        // The steps run in order and the first to throw skips the rest. If the delete fails, the
        // row keeps its last message and unread count.
        auto deleting = store->deleteConversationMessages(conversationId);
        co_await std::move(deleting);
        // The row has its own copy of the last message, which would outlive the deleted messages
        // if it were not blanked here.
        const QVariantMap values{{QStringLiteral("last_message_content"), QString()},
                                 {QStringLiteral("last_message_content_type"), MessageContentType::text},
                                 {QStringLiteral("last_message_time"), 0},
                                 {QStringLiteral("cleared_before_seq_id"), boundary}};
        auto updating = store->updateConversation(conversationId, values);
        co_await std::move(updating);
        auto unread = qv::clearUnread(store, conversationId);
        co_await std::move(unread);
    } catch (...) {
        stored = false;
    }
    if (!stored) {
        // The server has cleared, the local store has not all of it: said
        // as the failure it is, so the user can try again.
        if (self) {
            toasts->show(QStringLiteral("清空本地聊天记录失败，请重试"));
            self->finishClear(false, conversationId);
        }
        co_return;
    }
    if (listener) {
        // Called by name, so the listener needs a slot or invokable method onHistoryCleared taking
        // a QString. It is told even when the details page has already closed.
        QMetaObject::invokeMethod(listener, "onHistoryCleared", Q_ARG(QString, conversationId));
    }
    if (self) {
        toasts->show(kCleared);
        self->finishClear(true, conversationId);
    }
}

void ConversationDetailsState::finishClear(bool cleared, const QString& conversationId) {
    clearing_ = false;
    if (cleared) {
        // The map gets the chat page's camel-case keys; the stored row was written with the
        // table's own names in runClear().
        conversation_.insert(QStringLiteral("lastMessageContent"), QString());
        conversation_.insert(QStringLiteral("lastMessageContentType"), MessageContentType::text);
        conversation_.insert(QStringLiteral("lastMessageTime"), 0);
        conversation_.insert(QStringLiteral("unreadCount"), 0);
    }
    // clearing_ is already false when this signal goes out, so a handler may start another clear.
    // A failed clear sends no historyCleared, only clearFinished(false).
    Q_EMIT changed();
    if (cleared) Q_EMIT historyCleared(conversationId);
    Q_EMIT clearFinished(cleared);
}

}  // namespace qv::ui
