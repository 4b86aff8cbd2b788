/*
 * Holds, for each signed-in account, the set of conversation ids waiting for a resync, mirrored in
 * the preferences as one string list. A failed inbound write enters through
 * handleInboundPersistFailure, which finds the conversation id in the event and starts markDirty
 * in the background. markDirty and clear both load the stored list first, change the set in memory
 * and then write the whole list back through persist. With no account signed in, these operations
 * do nothing and the dirty set reads as empty.
 */
#include "data/db/resync_marker_store.h"

#include <QStringList>
#include <QVariantList>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "data/db/im_database.h"

namespace qv {

ResyncMarkerStore& ResyncMarkerStore::instance() {
    // Created on first use and not deleted, so the store stays usable while other static objects
    // are destroyed at exit.
    static ResyncMarkerStore* store = new ResyncMarkerStore([] { return ImDatabase::instance().currentUserId(); });
    return *store;
}

ResyncMarkerStore::ResyncMarkerStore(AccountProvider account) : account_(std::move(account)) {}

QString ResyncMarkerStore::keyFor(const QString& accountId) {
    return QStringLiteral("im_resync_dirty_convs_v1:") + accountId;
}

QCoro::Task<void> ResyncMarkerStore::load() {
    const QString account = account_();
    // The empty check comes first, so that no set is created under an empty account id.
    if (account.isEmpty() || sets_[account].loaded) {
        co_return;
    }
    QStringList stored;
    try {
        stored = (co_await prefsGetStringList(keyFor(account))).value_or(QStringList());
    } catch (...) {
        // An unreadable list counts as empty.
    }
    // Joined with what was marked meanwhile: two loads that overlap only
    // add the same ids twice.
    AccountSet& set = sets_[account];
    // The set is looked up after the await: an insertion for another account during the suspension
    // could rehash the QHash and leave an earlier reference dangling.
    for (const QString& id : stored) {
        if (!id.isEmpty()) set.ids.insert(id);
    }
    // Also reached after a failed read, so the preferences are not read again for this account in
    // this process.
    set.loaded = true;
}

QCoro::Task<void> ResyncMarkerStore::persist() {
    const QString account = account_();
    if (account.isEmpty()) {
        co_return;
    }
    try {
        ChatSdk::instance();
        QStringList ids(sets_[account].ids.cbegin(), sets_[account].ids.cend());
        // QSet iterates in no fixed order; sorting makes equal sets store equal lists.
        ids.sort();
        co_await prefsSetStringList(keyFor(account), ids);
    } catch (...) {
        // Kept in memory for this process; the next change tries again.
    }
}

QCoro::Task<void> ResyncMarkerStore::markDirty(QString conversationId) {
    const QString account = account_();
    if (conversationId.isEmpty() || account.isEmpty()) {
        co_return;
    }
    // persist replaces the stored list as a whole, so the ids already stored have to be in memory
    // before the change.
    co_await load();
    AccountSet& set = sets_[account];
    if (set.ids.contains(conversationId)) {
        co_return;
    }
    set.ids.insert(conversationId);
    co_await persist();
}

QCoro::Task<void> ResyncMarkerStore::clear(QString conversationId) {
    const QString account = account_();
    if (conversationId.isEmpty() || account.isEmpty()) {
        co_return;
    }
    co_await load();
    // An id that was not marked leaves the set unchanged, so nothing is written.
    if (!sets_[account].ids.remove(conversationId)) {
        co_return;
    }
    co_await persist();
}

QCoro::Task<QSet<QString>> ResyncMarkerStore::getDirtyConversationIds() {
    co_await load();
    const QString account = account_();
    co_return account.isEmpty() ? QSet<QString>() : sets_.value(account).ids;
}

void handleInboundPersistFailure(const QString& type, const QString& error, const QString& stackTrace,
                                 const QVariantMap& event, ResyncMarkerStore& markers) {
    try {
        debugConsolePrint(QStringLiteral("[DB] persist error type=") + type + QStringLiteral(": ") + error +
                          QLatin1Char('\n') + stackTrace);
        static const QStringList carryMessages = {QStringLiteral("new_message"), QStringLiteral("message_sent_ack"),
                                                  QStringLiteral("v3_query_messages_response"),
                                                  QStringLiteral("sync_response")};
        if (carryMessages.contains(type)) {
            // Looks in the event itself, then in "data" when it is a map, then in the first
            // element when it is a list; later elements are not examined.
            std::optional<QString> convId = extractConversationIdForStore(event);
            const QVariant data = event.value(QStringLiteral("data"));
            if (!convId && data.typeId() == QMetaType::QVariantMap) {
                convId = extractConversationIdForStore(data.toMap());
            }
            if (!convId && data.typeId() == QMetaType::QVariantList) {
                const QVariantList list = data.toList();
                if (!list.isEmpty() && list.first().typeId() == QMetaType::QVariantMap) {
                    convId = extractConversationIdForStore(list.first().toMap());
                }
            }
            if (convId) {
                // markDirty takes the id by value, so its coroutine keeps a copy after convId is
                // gone. The store is held by reference and has to outlive the spawned task.
                spawn(markers.markDirty(*convId), QStringLiteral("resync marker"));
                ImLogger::instance().event(QStringLiteral("IM_SYNC"), QStringLiteral("resync marker dirty"),
                                           {{QStringLiteral("convId"), *convId},
                                            {QStringLiteral("cause"), QStringLiteral("persist_failed")},
                                            {QStringLiteral("type"), type}});
            }
        }
        ImLogger::instance().error(QStringLiteral("IM_DB"), QStringLiteral("persist failed"),
                                   {{QStringLiteral("type"), type}, {QStringLiteral("error"), error}});
    } catch (...) {
        // Handling a failure never fails its caller.
    }
}

}  // namespace qv
