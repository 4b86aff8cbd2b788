#include "features/groups/group_friends.h"

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

QString groupFriendsFirstText(const QVariantMap& f, const char* a, const char* b) {
    const QString first = toStringOrEmpty(f.value(QLatin1String(a)));
    return first.isEmpty() ? toStringOrEmpty(f.value(QLatin1String(b))) : first;
}

QCoro::Task<void> groupFriendsRefresh(std::function<QCoro::Task<QVariantMap>()> load) {
    auto refresh = load();
    co_await std::move(refresh);
}

}  // namespace

GroupFriendsSource& GroupFriendsSource::slot() {
    static GroupFriendsSource source;
    return source;
}

QString groupFriendId(const QVariantMap& f) { return groupFriendsFirstText(f, "userId", "id"); }
QString groupFriendName(const QVariantMap& f) { return groupFriendsFirstText(f, "displayName", "name"); }
QString groupFriendAvatar(const QVariantMap& f) { return groupFriendsFirstText(f, "avatarUrl", "avatar"); }

QCoro::Task<QVariantList> loadGroupFriends(GroupFriendsSource source) {
    QVariantList local;
    if (source.localFriends) {
        auto reading = source.localFriends();
        local = co_await std::move(reading);
    }
    if (!local.isEmpty()) {
        if (source.loadFriends) spawn(groupFriendsRefresh(source.loadFriends), QStringLiteral("group friends refresh"));
        co_return local;
    }
    if (!source.loadFriends) co_return QVariantList{};
    QVariantMap answer;
    try {
        auto loading = source.loadFriends();
        answer = co_await std::move(loading);
    } catch (...) {
        co_return QVariantList{};
    }
    const QVariant success = answer.value(QStringLiteral("success"));
    if (success.typeId() != QMetaType::Bool || !success.toBool()) co_return QVariantList{};
    co_return answer.value(QStringLiteral("data")).toList();
}

}  // namespace qv
