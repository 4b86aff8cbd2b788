/*
 * Fills four lists from a conversation or group store: two pickers, a saved-groups page and a
 * channels page. Each start() spawns a coroutine that reads rows, checks that its object still
 * exists, then stores the list, clears the loading flag and emits changed(). The pickers' other
 * methods work on those loaded rows: search, choice, names and sending a card. The channels page
 * also reloads on connection events, numbers its loads to settle overlaps, and reshapes rows into
 * camelCase items. A share needs the user id, which its loader reads before the rows.
 */
#include "im/conversations/conversation_sources.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/api/group_channel.h"
#include "im/content/content_types.h"

namespace qv {

namespace {

// The table is held by the read itself: the page may go while it runs.
QCoro::Task<QVariantList> sourcesAllRows(std::shared_ptr<ConversationStore> store) {
    auto read = store->getConversationList();
    co_return co_await std::move(read);
}

// The store is taken by value, so the coroutine frame owns a reference until the read ends,
// whatever happens to the page.
QCoro::Task<QVariantList> sourcesChannelRows(std::shared_ptr<ConversationStore> store) {
    auto read = store->getChannelConversations();
    co_return co_await std::move(read);
}

// Rethrows the exception being handled to get at its text, so call it only from inside a catch
// block; a bare throw with no active exception ends the program.
QString sourcesErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

// ---- forward targets

ForwardTargetPickerState::ForwardTargetPickerState(QObject* parent)
    : ForwardTargetPickerState(QString(), nullptr, parent) {}

// A null store is replaced here, which lets loadConversations pass conversations_ on without a
// null check.
ForwardTargetPickerState::ForwardTargetPickerState(QString excluded, std::shared_ptr<ConversationStore> conversations,
                                                   QObject* parent)
    : QObject(parent),
      conversations_(conversations ? std::move(conversations) : std::make_shared<NoConversationStore>()),
      excluded_(std::move(excluded)) {}

ForwardTargetPickerState::~ForwardTargetPickerState() = default;

// Setting the same id again emits nothing. The id is applied when loadConversations filters its
// rows, after the read, so a change made while they load still counts; the setter itself does not
// filter all_ again.
void ForwardTargetPickerState::setExcludedConversationId(const QString& id) {
    if (id == excluded_) return;
    excluded_ = id;
    Q_EMIT excludedConversationIdChanged();
}

void ForwardTargetPickerState::start() { spawn(loadConversations(), QStringLiteral("forward targets")); }

QCoro::Task<void> ForwardTargetPickerState::loadConversations() {
    // alive_ dies with the object, and this weak copy lives in the coroutine frame. After the
    // co_await no member may be touched until expired() has been checked.
    const std::weak_ptr<bool> alive = alive_;
    auto read = sourcesAllRows(conversations_);
    const QVariantList rows = co_await std::move(read);
    if (alive.expired()) co_return;
    QSet<QString> seen;
    QVariantList targets;
    for (const QVariant& v : rows) {
        const QVariantMap row = v.toMap();
        const QVariant idValue = row.value(QStringLiteral("id"));
        // A row without an id could be neither chosen nor told apart from others, so it is dropped
        // before the id is turned into text.
        if (isNullValue(idValue)) continue;
        const QString id = toStringOrEmpty(idValue);
        // Official accounts cannot receive forwarded messages.
        if (id == excluded_ || toIntOr(row.value(QStringLiteral("type")), 0) == 2) continue;
        // The first row of an id wins: ids a, b, a give targets a, b.
        if (seen.contains(id)) continue;
        seen.insert(id);
        targets.append(row);
    }
    // all_ and loading_ are set before applySearch, which builds shown_ from all_ and emits the
    // one changed() that announces all three.
    all_ = targets;
    loading_ = false;
    // A query typed while the rows were loading still applies.
    applySearch(query_);
}

// Keeps the text as typed in query_ so the loader can run it again, and matches on a trimmed,
// lower-case copy: " Li " finds "Alice". A query of spaces alone shows everything.
void ForwardTargetPickerState::applySearch(const QString& text) {
    query_ = text;
    const QString q = text.trimmed().toLower();
    if (q.isEmpty()) {
        shown_ = all_;
    } else {
        // Filtering restarts from all_ each time, so shortening the query brings rows back.
        shown_.clear();
        for (const QVariant& v : all_) {
            const QString name = toStringOrEmpty(v.toMap().value(QStringLiteral("peer_user_name"))).toLower();
            if (name.contains(q)) shown_.append(v);
        }
    }
    Q_EMIT changed();
}

// Holds one id at most: choosing b while a is chosen replaces a. The id is not checked against the
// rows here; selectedRow returns an empty map for one it cannot find.
void ForwardTargetPickerState::toggle(const QString& conversationId) {
    selected_ = selected_ == conversationId ? QString() : conversationId;
    Q_EMIT changed();
}

QVariantMap ForwardTargetPickerState::selectedRow() const {
    if (selected_.isEmpty()) return {};
    // Looks through all_, not shown_, so a choice stays valid when a later search hides its row.
    for (const QVariant& v : all_) {
        if (toStringOrEmpty(v.toMap().value(QStringLiteral("id"))) == selected_) return v.toMap();
    }
    return {};
}

QString ForwardTargetPickerState::displayName(const QVariantMap& row) {
    if (toIntOr(row.value(QStringLiteral("type"))) == 1) {
        for (const char* key : {"group_remark", "group_name"}) {
            const QString name = toStringOrEmpty(row.value(QLatin1String(key)));
            if (!name.isEmpty()) return name;
        }
        return QStringLiteral("群聊");
    }
    const QString peer = toStringOrEmpty(row.value(QStringLiteral("peer_user_name")));
    return peer.isEmpty() ? QStringLiteral("未知会话") : peer;
}

QString ForwardTargetPickerState::preview(const QVariantMap& row) const {
    const QVariant content = row.value(QStringLiteral("last_message_content"));
    // A null content is passed as nullopt, which keeps a missing message distinct from an empty
    // text. meetings_ is dereferenced, so it must never be null.
    return messagePreviewText(isNullValue(content) ? std::nullopt : std::optional<QString>(toStringOrEmpty(content)),
                              int(toIntOr(row.value(QStringLiteral("last_message_content_type")))), *meetings_);
}

// ---- share card

ShareCardPickerState::ShareCardPickerState(QObject* parent) : ShareCardPickerState(nullptr, nullptr, parent) {}

// Both sources are replaced when null, so the loader can call them unchecked.
ShareCardPickerState::ShareCardPickerState(std::shared_ptr<ConversationStore> conversations,
                                           std::shared_ptr<SignedInUserId> userId, QObject* parent)
    : QObject(parent),
      conversations_(conversations ? std::move(conversations) : std::make_shared<NoConversationStore>()),
      userId_(userId ? std::move(userId) : std::make_shared<NoSignedInUserId>()) {}

ShareCardPickerState::~ShareCardPickerState() = default;

void ShareCardPickerState::start() { spawn(loadRecentConversations(), QStringLiteral("share card targets")); }

// Reads the user id, then the rows, and checks alive after each wait, since the picker can be
// destroyed during either one.
QCoro::Task<void> ShareCardPickerState::loadRecentConversations() {
    const std::weak_ptr<bool> alive = alive_;
    // Held by the frame: the page may go while it reads.
    const std::shared_ptr<SignedInUserId> userId = userId_;
    auto readId = userId->read();
    const std::optional<QString> me = co_await std::move(readId);
    if (alive.expired()) co_return;
    // No signal is sent yet; the changed() after the rows announces the id as well.
    myUserId_ = me;
    auto read = sourcesAllRows(conversations_);
    const QVariantList rows = co_await std::move(read);
    if (alive.expired()) co_return;
    recent_ = rows;
    loading_ = false;
    Q_EMIT changed();
}

namespace {

// An empty snake_case value counts as missing: group_name "" with groupName "Team" gives "Team".
QString shareRowText(const QVariantMap& row, const char* snake, const char* camel) {
    const QString first = toStringOrEmpty(row.value(QLatin1String(snake)));
    return first.isEmpty() ? toStringOrEmpty(row.value(QLatin1String(camel))) : first;
}

}  // namespace

bool ShareCardPickerState::shareTo(const QVariantMap& row, const QVariantMap& card) {
    const QString conversationId = toStringOrEmpty(row.value(QStringLiteral("id")));
    // The optional is tested before it is dereferenced, so a tap made before the id has been read
    // returns false.
    if (conversationId.isEmpty() || !myUserId_ || myUserId_->isEmpty()) return false;
    // The five keys are written whatever the card holds; a missing isGroup becomes false.
    const QJsonObject content{{QStringLiteral("name"), toStringOrEmpty(card.value(QStringLiteral("name")))},
                              {QStringLiteral("avatarUrl"), toStringOrEmpty(card.value(QStringLiteral("avatarUrl")))},
                              {QStringLiteral("userId"), toStringOrEmpty(card.value(QStringLiteral("userId")))},
                              {QStringLiteral("username"), toStringOrEmpty(card.value(QStringLiteral("username")))},
                              {QStringLiteral("isGroup"), card.value(QStringLiteral("isGroup")).toBool()}};
    ChatSendOptions options;
    options.contentType = MessageContentType::personalCard;
    options.senderId = *myUserId_;
    transport_->sendChatMessage(conversationId,
                                QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)), options);
    // True means the card was passed to the transport, not that it arrived.
    return true;
}

QString ShareCardPickerState::rowName(const QVariantMap& row) {
    if (toIntOr(row.value(QStringLiteral("type"))) == 1) {
        const QString name = shareRowText(row, "group_name", "groupName");
        return name.isEmpty() ? QStringLiteral("群聊") : name;
    }
    const QString name = shareRowText(row, "peer_user_name", "peerUserName");
    return name.isEmpty() ? QStringLiteral("用户") : name;
}

// Has no default picture: the result is empty when neither spelling holds an avatar.
QString ShareCardPickerState::rowAvatar(const QVariantMap& row) {
    return toIntOr(row.value(QStringLiteral("type"))) == 1 ? shareRowText(row, "group_avatar", "groupAvatar")
                                                           : shareRowText(row, "peer_user_avatar", "peerUserAvatar");
}

// ---- saved groups

SavedGroupsPageState::SavedGroupsPageState(std::shared_ptr<GroupStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

SavedGroupsPageState::~SavedGroupsPageState() = default;

void SavedGroupsPageState::start() { spawn(loadSavedGroups(), QStringLiteral("saved groups")); }

// Keeps the store's rows and their order as they come. store_ has no fallback for null, so the
// constructor must be given a real store.
QCoro::Task<void> SavedGroupsPageState::loadSavedGroups() {
    const std::weak_ptr<bool> alive = alive_;
    // Held by the frame: the page may go while the store reads.
    const std::shared_ptr<GroupStore> store = store_;
    auto read = store->loadSavedGroups();
    const QVariantList rows = co_await std::move(read);
    if (alive.expired()) co_return;
    groups_ = rows;
    loading_ = false;
    Q_EMIT changed();
}

// ---- channels

ChannelsPageState::ChannelsPageState(QObject* parent) : ChannelsPageState(nullptr, nullptr, parent) {}

// The no-op transport also serves as an event source, so start() can subscribe without a null
// check.
ChannelsPageState::ChannelsPageState(std::shared_ptr<ConversationStore> conversations,
                                     std::shared_ptr<ConnectionEvents> events, QObject* parent)
    : QObject(parent),
      conversations_(conversations ? std::move(conversations) : std::make_shared<NoConversationStore>()),
      events_(events ? std::move(events) : std::make_shared<NoChatTransport>()) {}

// The handlers capture this, so both are disconnected before the members go. If start() never ran,
// the handles are empty and disconnecting them does nothing.
ChannelsPageState::~ChannelsPageState() {
    QObject::disconnect(eventsSubscription_);
    QObject::disconnect(authSubscription_);
}

// Columns the row lacks become invalid values in the item, except unreadCount, which falls back to
// 0 so the badge has a number.
QVariantMap ChannelsPageState::channelItemOf(const QVariantMap& row) {
    return QVariantMap{{"id", row.value(QStringLiteral("id"))},
                       {"type", row.value(QStringLiteral("type"))},
                       {"peerUserName", row.value(QStringLiteral("peer_user_name"))},
                       {"peerUserAvatar", row.value(QStringLiteral("peer_user_avatar"))},
                       {"lastMessageTime", row.value(QStringLiteral("last_message_time"))},
                       {"unreadCount", toIntOr(row.value(QStringLiteral("unread_count")), 0)}};
}

QString ChannelsPageState::nameOf(const QVariantMap& channel) {
    const QString name = toStringOrEmpty(channel.value(QStringLiteral("peerUserName")));
    return name.isEmpty() ? QStringLiteral("未知频道") : name;
}

// 99 gives "99", 100 gives "99+", and a negative count gives no badge.
QString ChannelsPageState::badgeText(int unreadCount) {
    if (unreadCount <= 0) return {};
    return unreadCount > 99 ? QStringLiteral("99+") : QString::number(unreadCount);
}

// Without an id it returns an empty map and clears nothing. The count in channels_ is left alone;
// the badge changes with the next reload, such as the one from chatRouteClosed.
QVariantMap ChannelsPageState::openChannel(const QVariantMap& channel) {
    const QString id = toStringOrEmpty(channel.value(QStringLiteral("id")));
    if (id.isEmpty()) return {};
    if (toIntOr(channel.value(QStringLiteral("unreadCount")), 0) > 0) {
        spawn(qv::clearUnread(conversations_, id), QStringLiteral("channel unread"));
    }
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("conversationId"), id},
                       {QStringLiteral("name"), nameOf(channel)},
                       {QStringLiteral("avatar"), toStringOrEmpty(channel.value(QStringLiteral("peerUserAvatar")))},
                       {QStringLiteral("type"), 2}};
}

void ChannelsPageState::chatRouteClosed() { spawn(loadOfficialAccounts(), QStringLiteral("channels")); }

// Call it once per page: the handles keep only the latest subscriptions, so after a second call
// the destructor could not disconnect the first pair.
void ChannelsPageState::start() {
    spawn(loadOfficialAccounts(), QStringLiteral("channels"));
    eventsSubscription_ = events_->messageEvents(this, [this](QVariantMap event) {
        const QString type = toStringOrEmpty(event.value(QStringLiteral("type")));
        if (type == u"v3_conversation_list_response" || type == u"v3_conversation_sync_response" ||
            type == u"conversation_updated") {
            spawn(loadOfficialAccounts(), QStringLiteral("channels"));
        }
    });
    authSubscription_ =
        events_->authSuccessSignals(this, [this] { spawn(loadOfficialAccounts(), QStringLiteral("channels")); });
}

QCoro::Task<void> ChannelsPageState::loadOfficialAccounts() {
    const std::weak_ptr<bool> alive = alive_;
    // The frame shares the counter, so the decrement after the wait works even if the page is gone
    // by then.
    const std::shared_ptr<int> inFlight = inFlight_;
    ++*inFlight;
    // With loads 1 and 2 running, load 1 finds loadsStarted_ at 2 and drops its rows, whichever
    // finishes first. That comparison reads a member, so the alive check has to stand before it.
    const int generation = ++loadsStarted_;
    QVariantList rows;
    QString failure;
    bool failed = false;
    try {
        auto read = sourcesChannelRows(conversations_);
        rows = co_await std::move(read);
    } catch (...) {
        failed = true;
        // The text must be taken here, while the exception is still active.
        failure = sourcesErrorText();
    }
    // Runs before any return, so success, failure and a superseded load all balance the increment.
    --*inFlight;
    if (failed) {
        // Uses frame locals only, so a failure is logged even when the page has gone.
        debugConsolePrint(QStringLiteral("[DB] Error loading official accounts: ") + failure);
        if (alive.expired()) co_return;
        // channels_ is left as it was: a failed reload keeps the channels already listed.
        loading_ = false;
        Q_EMIT changed();
        co_return;
    }
    // A later load has started: its rows are the newer ones.
    if (alive.expired() || generation != loadsStarted_) co_return;
    QVariantList items;
    items.reserve(rows.size());
    for (const QVariant& v : rows) {
        items.append(channelItemOf(v.toMap()));
    }
    channels_ = items;
    loading_ = false;
    Q_EMIT changed();
}

}  // namespace qv
