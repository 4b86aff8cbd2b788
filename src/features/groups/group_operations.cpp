/*
 * Offers single group operations as free functions: each takes a fresh facade over the current
 * hook records, forwards one call and lets the facade go.
 */
#include "features/groups/group_operations.h"

namespace qv {

GroupOperations createGroupOperations() { return GroupOperations(GroupHooks::current(), GroupStoreHooks::current()); }

QMetaObject::Connection groupEventStream(QObject* ctx, GroupOperations::Listener listener) {
    return createGroupOperations().onGroupEvent(ctx, std::move(listener));
}

void requestGroupMembers(const QString& conversationId) { createGroupOperations().requestMembers(conversationId); }

// Not a coroutine itself: the temporary facade is destroyed on return, while the caller still
// holds the task that the store hook made.
QCoro::Task<QVariantList> loadLocalGroupMembers(QString conversationId) {
    return createGroupOperations().loadLocalMembers(std::move(conversationId));
}

QCoro::Task<void> saveLocalGroupMembers(QString conversationId, QVariantList members) {
    return createGroupOperations().saveLocalMembers(std::move(conversationId), std::move(members));
}

QCoro::Task<QMap<QString, qint64>> fetchGroupReadMap(QString conversationId) {
    return createGroupOperations().loadReadMap(std::move(conversationId));
}

void updateGroupAvatar(const QString& conversationId, const QString& avatarUrl) {
    // The name goes out as nullopt, so only the avatar carries a value.
    createGroupOperations().updateGroup(conversationId, std::nullopt, avatarUrl);
}

}  // namespace qv
