/*
 * Answers reads with an empty list and a replacement with false, since no row was written.
 */
#include "im/api/friend_store.h"

namespace qv {

QCoro::Task<QVariantList> NoFriendStore::getFriends() { co_return QVariantList(); }

QCoro::Task<bool> NoFriendStore::replaceFriends(QVariantList, GroupFriendDao::StillCurrentCheck) { co_return false; }

QCoro::Task<void> NoFriendStore::deleteFriends(QStringList) { co_return; }

}  // namespace qv
