/*
 * Picks where a group page's friends come from: the local list when it has entries, otherwise the
 * server's answer. The map readers take the first non-empty of two spellings.
 */
#include "features/groups/group_friends.h"

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

QString groupFriendsFirstText(const QVariantMap& f, const char* a, const char* b) {
    const QString first = toStringOrEmpty(f.value(QLatin1String(a)));
    return first.isEmpty() ? toStringOrEmpty(f.value(QLatin1String(b))) : first;
}

// The shared pointer is a parameter, so the coroutine frame keeps the source alive until the
// unawaited fetch ends.
QCoro::Task<void> groupFriendsRefresh(std::shared_ptr<GroupFriends> source) {
    auto refresh = source->loadFriends();
    co_await std::move(refresh);
}

}  // namespace

QString groupFriendId(const QVariantMap& f) { return groupFriendsFirstText(f, "userId", "id"); }
QString groupFriendName(const QVariantMap& f) { return groupFriendsFirstText(f, "displayName", "name"); }
QString groupFriendAvatar(const QVariantMap& f) { return groupFriendsFirstText(f, "avatarUrl", "avatar"); }

QCoro::Task<QVariantList> loadGroupFriends(std::shared_ptr<GroupFriends> source) {
    auto reading = source->localFriends();
    const QVariantList local = co_await std::move(reading);
    if (!local.isEmpty()) {
        spawn(groupFriendsRefresh(source), QStringLiteral("group friends refresh"));
        co_return local;
    }
    QVariantMap answer;
    try {
        auto loading = source->loadFriends();
        answer = co_await std::move(loading);
    } catch (...) {
        co_return QVariantList{};
    }
    const QVariant success = answer.value(QStringLiteral("success"));
    // A success value that is missing or not a real bool, such as the number 1, counts as a
    // failure and gives an empty list.
    if (success.typeId() != QMetaType::Bool || !success.toBool()) co_return QVariantList{};
    co_return answer.value(QStringLiteral("data")).toList();
}

}  // namespace qv
