/*
 * Loads the friends and the pending-request count, and keeps both current by loading them again on
 * events. A load applies the local friends first and the server's answer over them, both through
 * applyFriendList(), which rebuilds sections, flat list and search index together. Search and
 * index letter are separate small states, each with a timer member that finishes its change later.
 * Changes are announced through the one signal changed, so the view reads everything again.
 * attach() has to come before start(), which binds the subscriptions to the transport held at that
 * moment.
 */
#include "features/contacts/contacts_tab_state.h"

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_service.h"
#include "features/contacts/profile_values.h"

namespace qv {

ContactsTabState::ContactsTabState(QObject* parent, ApiClient* api, bool autoStart,
                                   std::shared_ptr<ConversationStore> conversations)
    : QObject(parent),
      conversations_(conversations ? std::move(conversations) : std::make_shared<NoConversationStore>()),
      api_(api) {
    if (autoStart) {
        start();
    }
}

// Cuts the subscriptions while the members their callbacks use still exist; QObject's own
// destructor runs only after those are gone.
ContactsTabState::~ContactsTabState() {
    for (const QMetaObject::Connection& c : subscriptions_) {
        QObject::disconnect(c);
    }
}

void ContactsTabState::start() {
    // Without this, a second call would subscribe again and every event would reload twice.
    if (started_) {
        return;
    }
    started_ = true;
    reloadContacts();
    reloadPendingRequestCount();
    subscriptions_.append(
        FriendService::create(api_).onFriendEvent(this, [this](QVariantMap) { reloadPendingRequestCount(); }));
    subscriptions_.append(transport_->conversationsChanged(this, [this] {
        reloadContacts();
        reloadPendingRequestCount();
    }));
    subscriptions_.append(transport_->authSuccessSignals(this, [this] {
        reloadPendingRequestCount();
        reloadContacts();
    }));
}

void ContactsTabState::reloadContacts() { spawn(loadContacts(), QStringLiteral("contacts load")); }

bool ContactsTabState::canCall(const QVariantMap& entry) const {
    return !toStringOrEmpty(entry.value(QStringLiteral("id"))).trimmed().isEmpty() && !looksLikeOfficialAccount(entry);
}

void ContactsTabState::reloadPendingRequestCount() {
    spawn(loadPendingRequestCount(), QStringLiteral("contacts pending count"));
}

QCoro::Task<void> ContactsTabState::loadContacts() {
    // Each co_await below is followed by a test of guard before members are used, because the tab
    // can be closed while an answer is on its way.
    QPointer<ContactsTabState> guard = self();
    ApiClient* api = api_;
    auto localTask = loadLocalFriends();
    const QVariantList local = co_await std::move(localTask);
    if (!guard) {
        co_return;
    }
    // Showing the local friends clears loading_ before the server has answered. An empty local
    // list is not applied, so the tab stays in loading instead of flashing as empty.
    if (!local.isEmpty()) {
        auto apply = applyFriendList(local);
        co_await std::move(apply);
        if (!guard) {
            co_return;
        }
    }
    FriendFacade facade(api);
    auto loadTask = facade.loadFriends();
    const QVariantMap result = co_await std::move(loadTask);
    if (!guard) {
        co_return;
    }
    const QVariant success = result.value(QStringLiteral("success"));
    // A success counts even with an empty list, which then clears the tab. After a failure the
    // contacts on screen stay; only a first load with nothing local ends loading as an empty tab.
    if (success.typeId() == QMetaType::Bool && success.toBool()) {
        auto apply = applyFriendList(result.value(QStringLiteral("data")).toList());
        co_await std::move(apply);
    } else if (local.isEmpty() && loading_) {
        loading_ = false;
        sections_.clear();
        allContacts_.clear();
        index_ = ContactSearchIndex();
        Q_EMIT changed();
    }
}

QCoro::Task<void> ContactsTabState::applyFriendList(QVariantList friends) {
    QPointer<ContactsTabState> guard = self();
    QMap<QString, QString> remarks;
    const QStringList ids = friendUserIds(friends);
    if (!ids.isEmpty()) {
        // The frame holds its own reference, so the store lives until the read is done even if the
        // tab goes first.
        std::shared_ptr<ConversationStore> store = conversations_;
        auto read = store->getPeerRemarks(ids);
        remarks = co_await std::move(read);
        if (!guard) {
            co_return;
        }
    }
    // All three are set after the last suspension and before changed, so no reader sees new
    // sections with an old search index. The index must be built from the list just flattened.
    sections_ = buildContactSections(friends, remarks);
    allContacts_ = flattenContactSections(sections_);
    index_ = ContactSearchIndex(allContacts_);
    loading_ = false;
    Q_EMIT changed();
}

QCoro::Task<void> ContactsTabState::loadPendingRequestCount() {
    QPointer<ContactsTabState> guard = self();
    FriendFacade facade(api_);
    auto pending = facade.pendingRequests();
    const QVariantMap result = co_await std::move(pending);
    if (!guard) {
        co_return;
    }
    // A failed answer leaves the last known count and its badge as they are.
    const QVariant success = result.value(QStringLiteral("success"));
    if (success.typeId() == QMetaType::Bool && success.toBool()) {
        pendingRequestCount_ = static_cast<int>(result.value(QStringLiteral("data")).toList().size());
        Q_EMIT changed();
    }
}

QVariantList ContactsTabState::sectionList() const {
    QVariantList out;
    for (const auto& [key, entries] : sections_) {
        out.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("entries"), entries}});
    }
    return out;
}

// The filter runs again at each read of the property, on the texts prepared in index_.
QVariantList ContactsTabState::searchResults() const {
    if (!showingResults()) {
        return {};
    }
    return index_.filter(appliedQuery_);
}

// searchActive_ changes at once, the query only after 300 ms without typing. Clearing the field
// thus hides the results immediately, while going from "ab" to "abc" keeps the results of "ab"
// until the timer fires.
void ContactsTabState::onSearchChanged(const QString& text) {
    searchActive_ = !text.isEmpty();
    Q_EMIT changed();
    debounce_ = Clock::instance().singleShot(kSearchDebounceMs, [this, text] {
        appliedQuery_ = text;
        Q_EMIT changed();
    });
}

void ContactsTabState::scrollToIndexLetter(const QString& key) {
    // A drag reports the same letter many times; only a change of letter scrolls. Once the overlay
    // is cleared, the same letter can jump again.
    if (overlayLetter_ && *overlayLetter_ == key) {
        return;
    }
    overlayLetter_ = key;
    Q_EMIT changed();
    // The header height is added as the view measured it, without the scale: 200 above the list
    // and an offset of 142 request 342.
    Q_EMIT scrollRequested(headerBlockHeight_ + sectionScrollOffset(sections_, key, scale_));
}

void ContactsTabState::clearIndexLetterLater() {
    // The letter stays for 500 ms after this call. The timer is kept in a member, so a later call
    // puts a new one in its place.
    clearLetter_ = Clock::instance().singleShot(kClearLetterMs, [this] {
        overlayLetter_.reset();
        Q_EMIT changed();
    });
}

void ContactsTabState::setSelectedContactId(const QString& id) {
    if (id != selectedContactId_) {
        selectedContactId_ = id;
        Q_EMIT changed();
    }
}

void ContactsTabState::setHeaderBlockHeight(double h) {
    // An unchanged value emits nothing, so a view that writes its measured height back on changed
    // does not loop.
    if (h != headerBlockHeight_) {
        headerBlockHeight_ = h;
        Q_EMIT changed();
    }
}

void ContactsTabState::setScale(double s) {
    // Zero, negative and NaN scales are refused and the last good one is kept; zero would make
    // every section's offset 0.
    if (s > 0 && s != scale_) {
        scale_ = s;
        Q_EMIT changed();
    }
}

}  // namespace qv
