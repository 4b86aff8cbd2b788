/*
 * Serves the friend list from the database through free coroutines. Each receives its own copy of
 * a guarded pointer and tests it before starting, so a call after the database is gone ends
 * quietly with an empty answer.
 */
#include "im/api/database_friend_store.h"

#include "data/db/im_database.h"

namespace qv {

namespace {

// Over a guard of the store, not this adapter: the awaited work does not
// depend on the adapter staying alive.
QCoro::Task<QVariantList> storedFriends(QPointer<ImDatabase> store) {
    if (!store) co_return QVariantList();
    co_return co_await store->groupFriends().getFriends();
}

// The ids are held in the coroutine's frame until the delete is done.
QCoro::Task<void> deleteStoredFriends(QPointer<ImDatabase> store, QStringList ids) {
    if (store) co_await store->groupFriends().deleteFriends(ids);
}

QCoro::Task<bool> replaceStoredFriends(QPointer<ImDatabase> store, QVariantList list,
                                       GroupFriendDao::StillCurrentCheck stillCurrent) {
    // False stands for nothing replaced; otherwise the database's own answer is returned.
    if (!store) co_return false;
    co_return co_await store->groupFriends().replaceFriends(list, stillCurrent);
}

}  // namespace

// Takes a reference but keeps a QPointer, which turns null when the database is destroyed.
DatabaseFriendStore::DatabaseFriendStore(ImDatabase& db) : db_(&db) {}

QCoro::Task<QVariantList> DatabaseFriendStore::getFriends() { return storedFriends(db_); }

QCoro::Task<bool> DatabaseFriendStore::replaceFriends(QVariantList friends,
                                                      GroupFriendDao::StillCurrentCheck stillCurrent) {
    return replaceStoredFriends(db_, std::move(friends), std::move(stillCurrent));
}

QCoro::Task<void> DatabaseFriendStore::deleteFriends(QStringList userIds) {
    return deleteStoredFriends(db_, std::move(userIds));
}

}  // namespace qv
