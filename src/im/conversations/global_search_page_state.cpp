/*
 * Turns typed text into a debounced search, the hits into keyed rows for results_, and a tapped
 * row into openChatRequested. onQueryChanged sets query_ at once and arms the timer, runSearch
 * awaits the answer, applyResults fills the three hit lists, and rebuildRows derives from them
 * both the rows and the key lookups that activate uses. The coroutines can outlive the page, so
 * after each co_await they test alive_ before touching a member.
 */
#include "im/conversations/global_search_page_state.h"

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/conversations/search_text.h"

namespace qv {

namespace {

const QString kUnknownUser = QStringLiteral("未知用户");

// Counts a running task of the page for as long as its frame lives.
struct SearchPageTaskMark {
    explicit SearchPageTaskMark(std::shared_ptr<int> counter) : counter_(std::move(counter)) { ++*counter_; }
    ~SearchPageTaskMark() { --*counter_; }
    SearchPageTaskMark(const SearchPageTaskMark&) = delete;
    SearchPageTaskMark& operator=(const SearchPageTaskMark&) = delete;
    // Shared with the page, so a task that ends after the page is destroyed still decrements a
    // live int.
    std::shared_ptr<int> counter_;
};

QString searchText(const QVariantMap& map, const char* key) { return toStringOrEmpty(map.value(QLatin1String(key))); }

// The snake_case key first, the camelCase one when that is absent.
QString groupField(const QVariantMap& map, const char* snake, const char* camel) {
    const QVariant v = map.value(QLatin1String(snake));
    return isNullValue(v) ? searchText(map, camel) : toStringOrEmpty(v);
}

// Order is priority: {"", "Ann"} gives "Ann", and {"", ""} gives the fallback. A text of spaces
// counts as present.
QString firstNonEmptyOf(std::initializer_list<QString> texts, const QString& fallback) {
    for (const QString& t : texts) {
        if (!t.isEmpty()) return t;
    }
    return fallback;
}

// The key leaves out the count, so when "联系人 · 3" becomes "联系人 · 5" the list model changes the
// header row in place instead of replacing it.
QVariantMap headerRow(const QString& section, const QString& title, qsizetype count) {
    return {{"key", QStringLiteral("h:") + section},
            {"kind", QStringLiteral("header")},
            {"title", title + QStringLiteral(" · ") + QString::number(count)}};
}

QVariantMap entryRow(const QString& key, const QString& kind, const QString& title, const QString& subtitle,
                     const QString& avatar, const QString& keyword) {
    return {{"key", key},
            {"kind", kind},
            {"title", title},
            {"titleMarkup", highlightMarkup(highlightKeyword(title, title.isEmpty() ? QString() : keyword))},
            {"subtitleMarkup", subtitle.isEmpty() ? QString() : highlightMarkup(highlightKeyword(subtitle, keyword))},
            {"avatar", avatar},
            {"avatarLetter", avatarLetterOf(title)}};
}

}  // namespace

GlobalSearchPageState::GlobalSearchPageState(QObject* parent) : GlobalSearchPageState(nullptr, nullptr, parent) {}

GlobalSearchPageState::GlobalSearchPageState(std::shared_ptr<LocalSearch> search,
                                             std::shared_ptr<ConversationStore> conversations, QObject* parent)
    : QObject(parent), search_(std::move(search)), results_(this) {
    // A null store leaves the NoConversationStore of the member initializer in place, so the
    // methods that open a hit dereference conversations_ without a null test.
    if (conversations) conversations_ = std::move(conversations);
}

// Asked anew for each count and search, so an override may change its answer between calls.
// Callers dereference the result untested, which is why a NoLocalSearch stands in for null.
std::shared_ptr<LocalSearch> GlobalSearchPageState::localSearch() const {
    return search_ ? search_ : std::make_shared<NoLocalSearch>();
}

// The timer's callback holds a plain this and must not fire once the page is gone. Running
// coroutines are not stopped here; they notice through alive_, which is released with the members.
GlobalSearchPageState::~GlobalSearchPageState() { debounceTimer_.cancel(); }

QString GlobalSearchPageState::idleLine() const {
    if (indexedCount_ < 1) {
        return QStringLiteral("请先打开聊天窗口加载消息");
    }
    return QStringLiteral("已索引 ") + QString::number(indexedCount_) + QStringLiteral(" 条消息，输入关键词搜索");
}

// The order of the tests matters: old hits are kept while a new search is pending, so isSearching_
// has to be tested before the hit lists or stale rows would show as results.
QString GlobalSearchPageState::view() const {
    if (query_.isEmpty()) return QStringLiteral("idle");
    if (isSearching_) return QStringLiteral("searching");
    if (!contactHits_.isEmpty() || !groupHits_.isEmpty() || !messageHits_.isEmpty()) return QStringLiteral("results");
    return QStringLiteral("empty");
}

void GlobalSearchPageState::start() { spawn(refreshIndexedCount(), QStringLiteral("search index count")); }

QCoro::Task<void> GlobalSearchPageState::refreshIndexedCount() {
    // Expires when the page's members are destroyed, which is how the code after the await learns
    // whether this is still valid.
    const std::weak_ptr<bool> alive = alive_;
    const SearchPageTaskMark mark(inFlight_);
    qint64 count = 0;
    try {
        const std::shared_ptr<LocalSearch> search = localSearch();
        auto task = search->countIndexedMessages();
        count = co_await std::move(task);
    } catch (...) {
        // No store open: the idle view asks the user to open a chat first.
        co_return;
    }
    if (alive.expired()) co_return;
    indexedCount_ = count;
    Q_EMIT changed();
}

// Each change restarts the wait: with "a" typed at 0 ms and "ab" at 200 ms, the timer for "a" is
// cancelled and one search, for "ab", starts at 550 ms. Blank text clears the page without any
// wait.
void GlobalSearchPageState::onQueryChanged(const QString& text) {
    debounceTimer_.cancel();
    const QString keyword = text.trimmed();
    if (keyword.isEmpty()) {
        // An empty query_ also makes runSearch discard the answer of a search still running, since
        // its keyword no longer matches.
        query_.clear();
        contactHits_.clear();
        groupHits_.clear();
        messageHits_.clear();
        isSearching_ = false;
        rebuildRows();
        Q_EMIT changed();
        return;
    }
    // The previous hits stay, hidden behind the activity indicator.
    query_ = keyword;
    // Set before the timer fires, so the debounce wait already shows as searching.
    isSearching_ = true;
    debounceTimer_ = Clock::instance().singleShot(
        kDebounceMs, [this, keyword] { spawn(runSearch(keyword), QStringLiteral("global search")); });
    Q_EMIT changed();
}

QCoro::Task<void> GlobalSearchPageState::runSearch(QString keyword) {
    const std::weak_ptr<bool> alive = alive_;
    const SearchPageTaskMark mark(inFlight_);
    bool failed = false;
    SearchResultMaps r;
    try {
        const std::shared_ptr<LocalSearch> search = localSearch();
        auto task = search->search(keyword);
        r = co_await std::move(task);
    } catch (...) {
        // Only noted here, so that a failure passes the same checks for a living page and a
        // current keyword as an answer does.
        failed = true;
    }
    if (alive.expired()) co_return;
    // Counts failed and outdated searches too, but not those that end after the page is gone.
    ++searchesFinished_;
    // Compared by text, not by run: after "ab", "abc", "ab" the answer of the first "ab" search is
    // still accepted.
    if (query_ != keyword) {
        co_return;  // a newer keyword owns the page now
    }
    if (failed) {
        isSearching_ = false;
        Q_EMIT changed();
        co_return;
    }
    applyResults(r);
}

// Converts everything into locals first, then replaces the three hit lists together and rebuilds
// the rows, so that a listener to changed() finds hits, rows and isSearching_ in agreement.
void GlobalSearchPageState::applyResults(const SearchResultMaps& r) {
    QList<MessageSearchResult> messages;
    messages.reserve(r.messages.size());
    for (const QVariant& m : r.messages) {
        messages.append(messageSearchResultFromMap(m.toMap()));
    }
    // One-to-one conversations first, each standing for its peer: the
    // search leaves a friend out of the contacts when their conversation is
    // among the hits, so without these rows such a friend would be lost.
    QVariantList contacts;
    for (const QVariant& v : r.conversations) {
        const QVariantMap c = v.toMap();
        // Trimmed so that a remark of blanks falls through to the user name: remark "  " and name
        // "bob" give the display name "bob".
        const QString remark = searchText(c, "peerRemark").trimmed();
        const QString name = searchText(c, "peerUserName");
        // The empty username sends rebuildRows to its remark branch: remark "Boss" and name "bob"
        // give the title "Boss" with the subtitle "bob".
        contacts.append(QVariantMap{{"conversationId", searchText(c, "conversationId")},
                                    {"userId", searchText(c, "peerUserId")},
                                    {"displayName", firstNonEmptyOf({remark, name}, kUnknownUser)},
                                    {"username", QString()},
                                    {"peerUserName", name},
                                    {"remark", remark},
                                    {"avatar", searchText(c, "peerUserAvatar")}});
    }
    for (const QVariant& v : r.contacts) {
        contacts.append(v.toMap());
    }
    QVariantList groups;
    for (const QVariant& v : r.groups) {
        const QVariantMap g = v.toMap();
        // Type 1 marks a group; a missing type reads as 0 and drops the row. The id is required
        // because it forms the row key and openGroupResult returns without one.
        if (toIntOr(g.value(QStringLiteral("type")), 0) == 1 && !searchText(g, "id").isEmpty()) {
            groups.append(g);
        }
    }
    messageHits_ = messages;
    contactHits_ = contacts;
    groupHits_ = groups;
    isSearching_ = false;
    rebuildRows();
    Q_EMIT changed();
}

// Works from the hit lists and query_, which must be set before the call. The lookups are cleared
// first so that no key of an earlier result can still be activated.
void GlobalSearchPageState::rebuildRows() {
    QList<QVariantMap> rows;
    contactByKey_.clear();
    groupByKey_.clear();
    messageByKey_.clear();
    const QString& k = query_;
    // Read once, so that all time labels of one build refer to the same moment.
    const qint64 now = Clock::instance().nowMs();
    if (!contactHits_.isEmpty()) {
        rows.append(headerRow(QStringLiteral("contacts"), QStringLiteral("联系人"), contactHits_.size()));
        for (const QVariant& v : contactHits_) {
            const QVariantMap c = v.toMap();
            const QString conversationId = searchText(c, "conversationId");
            const QString username = searchText(c, "username");
            const QString title = firstNonEmptyOf({searchText(c, "displayName"), username}, kUnknownUser);
            QString subtitle;
            if (!username.isEmpty()) {
                subtitle = QStringLiteral("@") + username;
            } else if (!searchText(c, "remark").isEmpty()) {
                subtitle = searchText(c, "peerUserName");  // the name behind the remark
            }
            // Separate prefixes keep equal ids apart: "c:conv:42" and "c:user:42" are different
            // rows, both for the lookup and for the list model's matching.
            const QString key = conversationId.isEmpty() ? QStringLiteral("c:user:") + searchText(c, "userId")
                                                         : QStringLiteral("c:conv:") + conversationId;
            rows.append(entryRow(key, QStringLiteral("contact"), title, subtitle, searchText(c, "avatar"), k));
            contactByKey_.insert(key, c);
        }
    }
    if (!groupHits_.isEmpty()) {
        rows.append(headerRow(QStringLiteral("groups"), QStringLiteral("群聊"), groupHits_.size()));
        for (const QVariant& v : groupHits_) {
            const QVariantMap g = v.toMap();
            const QString title = firstNonEmptyOf(
                {groupField(g, "group_remark", "groupRemark"), groupField(g, "group_name", "groupName")},
                QStringLiteral("群聊"));
            const QString key = QStringLiteral("g:") + searchText(g, "id");
            rows.append(entryRow(key, QStringLiteral("group"), title, QStringLiteral("群聊"),
                                 groupField(g, "group_avatar", "groupAvatar"), k));
            groupByKey_.insert(key, g);
        }
    }
    if (!messageHits_.isEmpty()) {
        rows.append(headerRow(QStringLiteral("messages"), QStringLiteral("消息"), messageHits_.size()));
        for (const MessageSearchResult& m : messageHits_) {
            const QString name = m.conversationName.value_or(QString());
            const QString key = QStringLiteral("m:") + m.id;
            QVariantMap row{{"key", key},
                            {"kind", QStringLiteral("message")},
                            {"title", firstNonEmptyOf({name}, kUnknownUser)},
                            {"avatar", m.conversationAvatar.value_or(QString())},
                            {"avatarLetter", avatarLetterOf(name)},
                            {"senderLine", m.conversationType == 1 ? m.senderName.value_or(QString()) : QString()},
                            {"previewMarkup", highlightMarkup(highlightKeyword(searchPreviewText(m), k))},
                            {"timeLabel", searchTimeLabel(m.createdAt, now)}};
            rows.append(row);
            messageByKey_.insert(key, m);
        }
    }
    // Comes last because the model signals its changes during this call, and by then the lookups
    // hold the new keys.
    results_.setRows(rows);
}

// Goes by the row's key, not its position, since headers share the column with the hits. An index
// out of range gives an empty key; neither that nor an "h:" key is in a lookup, so nothing
// happens.
void GlobalSearchPageState::activate(int row) {
    const QString key = results_.get(row).value(QStringLiteral("key")).toString();
    if (const auto c = contactByKey_.constFind(key); c != contactByKey_.cend()) {
        spawn(openContactResult(*c), QStringLiteral("search open contact"));
    } else if (const auto g = groupByKey_.constFind(key); g != groupByKey_.cend()) {
        openGroupResult(*g);
    } else if (const auto m = messageByKey_.constFind(key); m != messageByKey_.cend()) {
        spawn(openMessageResult(*m), QStringLiteral("search open message"));
    }
}

// Takes the hit by value because rebuildRows may clear contactByKey_ during the await. A hit that
// has its conversationId skips the lookup; one with only a user id asks the store for the peer's
// conversation, and a failed lookup counts as none.
QCoro::Task<void> GlobalSearchPageState::openContactResult(QVariantMap contact) {
    const std::weak_ptr<bool> alive = alive_;
    const SearchPageTaskMark mark(inFlight_);
    const QString username = searchText(contact, "username");
    const QString displayName = searchText(contact, "displayName");
    const QString avatar = searchText(contact, "avatar");
    QString userId = searchText(contact, "userId");
    if (userId.isEmpty()) userId = searchText(contact, "id");
    QString conversationId = searchText(contact, "conversationId");
    if (conversationId.isEmpty() && !userId.isEmpty()) {
        std::optional<QVariantMap> peer;
        try {
            const std::shared_ptr<ConversationStore> conversations = conversations_;
            auto lookup = conversations->getConversationByPeer(userId);
            peer = co_await std::move(lookup);
        } catch (...) {
            peer.reset();
        }
        if (peer) conversationId = searchText(*peer, "id");
    }
    // No local one-to-one conversation: there is nothing to open.
    if (conversationId.isEmpty() || alive.expired()) co_return;
    // Tests for the key, not for an empty text: maps made from conversations always carry
    // peerUserName, and an empty one stays empty, while a contact without the key uses its
    // username.
    const QString peerName =
        contact.contains(QStringLiteral("peerUserName")) ? searchText(contact, "peerUserName") : username;
    const QVariantMap conversation{{"id", conversationId},
                                   {"conversationId", conversationId},
                                   {"name", firstNonEmptyOf({displayName, username}, kUnknownUser)},
                                   {"avatar", avatar},
                                   {"type", 0},
                                   {"peerUserId", userId},
                                   {"peerUserName", peerName},
                                   {"peerUserAvatar", avatar}};
    Q_EMIT openChatRequested(conversation, QVariant());
}

void GlobalSearchPageState::openGroupResult(const QVariantMap& group) {
    const QString id = searchText(group, "id");
    if (id.isEmpty()) return;
    const QString groupName = groupField(group, "group_name", "groupName");
    const QString groupRemark = groupField(group, "group_remark", "groupRemark");
    const QString groupAvatar = groupField(group, "group_avatar", "groupAvatar");
    // Starts from the whole row so that its other fields reach the view, then adds the camelCase
    // names: a row with group_name "Team" also gets groupName "Team".
    QVariantMap conversation = group;
    conversation.insert("id", id);
    conversation.insert("name", firstNonEmptyOf({groupRemark, groupName}, QStringLiteral("群聊")));
    conversation.insert("avatar", groupAvatar);
    conversation.insert("type", 1);
    conversation.insert("groupName", groupName);
    conversation.insert("groupRemark", groupRemark);
    conversation.insert("groupAvatar", groupAvatar);
    Q_EMIT openChatRequested(conversation, QVariant());
}

// Lays the hit's own values over the stored row, so fields the hit lacks come from the store. The
// hit is a copy because messageByKey_ may be rebuilt during the await.
QCoro::Task<void> GlobalSearchPageState::openMessageResult(MessageSearchResult hit) {
    const std::weak_ptr<bool> alive = alive_;
    const SearchPageTaskMark mark(inFlight_);
    std::optional<QVariantMap> row;
    try {
        const std::shared_ptr<ConversationStore> conversations = conversations_;
        auto read = conversations->getConversation(hit.conversationId);
        row = co_await std::move(read);
    } catch (...) {
        row.reset();  // opened from the hit alone, as for a row that is gone
    }
    if (alive.expired()) co_return;
    QVariantMap conversation = row.value_or(QVariantMap());
    // Keeps a missing value as a null QVariant, distinct from an empty text; name and avatar get
    // text fallbacks instead.
    const auto nullable = [](const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); };
    conversation.insert("id", hit.conversationId);
    conversation.insert("conversationId", hit.conversationId);
    conversation.insert("name", hit.conversationName.value_or(kUnknownUser));
    conversation.insert("avatar", hit.conversationAvatar.value_or(QString()));
    conversation.insert("type", hit.conversationType);
    conversation.insert("peerUserName", nullable(hit.conversationName));
    conversation.insert("peerUserAvatar", nullable(hit.conversationAvatar));
    Q_EMIT openChatRequested(conversation, QVariant(hit.seqId.value_or(0)));
}

}  // namespace qv
