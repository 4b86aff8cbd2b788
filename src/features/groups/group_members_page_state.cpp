/*
 * Keeps the state behind a group's member list and turns it into rows for the view. Members come
 * from the local store or from a server event, replace the index as a whole, and are then filtered
 * into rows by rebuild(), which announces the change. Query, mode, months and selection are inputs
 * of that same rebuild, so what changes one of them calls it. Commands to the server alter nothing
 * here; a success event makes the page ask for the list again.
 */
#include "features/groups/group_members_page_state.h"

#include <QPointer>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "im/api/group_channel.h"
#include "features/groups/group_vocabulary.h"

namespace qv {

namespace {

// A stored row under the keys of a server record.
QVariantMap membersRowToRecord(const QVariantMap& row) {
    // The muted flag is not among the stored keys copied here, so rows from the local store show
    // as not muted until a server list replaces them.
    return {{"userId", row.value("user_id")},
            {"displayName", row.value("display_name")},
            {"avatarUrl", row.value("avatar_url")},
            {"myNickname", row.value("my_nickname")},
            {"role", row.value("role")},
            {"lastActiveAt", row.value("last_active_at")}};
}

}  // namespace

GroupMembersPageState::GroupMembersPageState(std::shared_ptr<GroupChannel> groups, std::shared_ptr<GroupStore> store,
                                             QObject* parent)
    : QObject(parent), groups_(std::move(groups)), store_(std::move(store)) {}

void GroupMembersPageState::start() {
    if (open_) return;
    // Without an initialised SDK nothing starts and nothing is sent.
    if (!ChatSdk::isInitialized()) return;
    // Set before loadLocal() is spawned, because that coroutine drops its rows when it finds the
    // page closed.
    open_ = true;
    spawn(loadLocal(), QStringLiteral("group members local load"));
    groups_->requestMembers(conversationId_);
    subscription_ = groups_->onGroupEvent(this, [this](const QVariantMap& e) { onGroupEvent(e); });
}

void GroupMembersPageState::close() {
    open_ = false;
    QObject::disconnect(subscription_);
}

QCoro::Task<void> GroupMembersPageState::loadLocal() {
    // The page can be destroyed while the store is read. The guarded pointer lives in the
    // coroutine frame and must be tested first after the await, before open_ or index_ is touched.
    QPointer<GroupMembersPageState> self(this);
    auto task = store_->loadLocalMembers(conversationId_);
    const QVariantList rows = co_await std::move(task);
    // A filled index means that a list arrived during the wait, and older stored rows must not
    // overwrite it.
    if (!self || !open_ || index_.size() > 0) co_return;
    QVariantList records;
    records.reserve(rows.size());
    for (const QVariant& r : rows) records.append(membersRowToRecord(r.toMap()));
    if (records.isEmpty()) co_return;
    setMembers(records);
}

void GroupMembersPageState::onGroupEvent(const QVariantMap& event) {
    if (!open_) return;
    const QString type = event.value("type").toString();
    if (type == QLatin1String("group_members_response")) {
        const QString conv = event.value("conversationId").toString();
        // An answer without a conversation id is taken as meant for this group; one that names
        // another group is dropped.
        if (!conv.isEmpty() && conv != conversationId_) return;
        const QVariant data = event.value("data");
        // Without this check a malformed answer would convert to an empty list and clear the page.
        if (data.typeId() != QMetaType::QVariantList) return;
        // Stored for a later loadLocal(); the view does not wait for the write.
        spawn(store_->saveLocalMembers(conversationId_, data.toList()));
        setMembers(data.toList());
    } else if (type == QLatin1String("group_set_admin_success")) {
        groups_->requestMembers(conversationId_);
    } else if (type == QLatin1String("group_kick_success") || type == QLatin1String("group_kick_inactive_success")) {
        // The removed rows stay visible until the requested list arrives. Only the mode and the
        // selection are reset at once.
        groups_->requestMembers(conversationId_);
        inactiveMode_ = false;
        selection_.clear();
        rebuild();
    }
}

void GroupMembersPageState::setMembers(const QVariantList& members) {
    // Positions in visiblePositions_ refer to the old index after this line, so the rebuild must
    // follow directly. The selection is kept by user id and survives a new list.
    index_ = GroupMemberIndex(members);
    rebuild();
}

// Scans in arrival order; with duplicate ids the first entry wins, and -1 means not found.
int GroupMembersPageState::indexOf(const QString& userId) const {
    for (int i = 0; i < index_.size(); ++i) {
        if (index_.at(i).userId == userId) return i;
    }
    return -1;
}

int GroupMembersPageState::myRole() const {
    if (!myUserId_.isEmpty() && index_.size() > 0) {
        const int i = indexOf(myUserId_);
        // The role in the list outranks the isOwner and isManager arguments, which serve only
        // while the viewer's record or its role key is absent.
        if (i >= 0 && index_.at(i).record.contains(QStringLiteral("role"))) return index_.at(i).role;
    }
    return isOwner_ ? 2 : (isManager_ ? 1 : 0);
}

// An admin (role 1) is refused in mode 1 and accepted in mode 2; a mode other than 1 or 2 admits
// everyone.
bool GroupMembersPageState::canAddFriend() const {
    switch (addFriendMode_) {
        case 1:
            return myRole() == 2;
        case 2:
            return myRole() >= 1;
        default:
            return true;
    }
}

void GroupMembersPageState::rebuild() {
    // Positions are worked out first and the row maps are built from them, so visibleIds() and
    // visible_ share one order. Inactive mode keeps arrival order; the normal list follows
    // sortedOrder().
    visiblePositions_.clear();
    if (inactiveMode_) {
        const qint64 cutoff = inactiveCutoffMs(Clock::instance().nowMs(), months_);
        for (int i = 0; i < index_.size(); ++i) {
            if (index_.isInactiveCandidate(i, cutoff) && index_.matches(i, query_)) visiblePositions_.append(i);
        }
    } else {
        for (int i : index_.sortedOrder()) {
            if (index_.matches(i, query_)) visiblePositions_.append(i);
        }
    }
    const int mine = myRole();
    visible_.clear();
    visible_.reserve(visiblePositions_.size());
    for (int i : visiblePositions_) {
        const auto& e = index_.at(i);
        // The hasActions test mirrors the one in memberActions(); change both together, or a row
        // will offer an empty sheet or hide a usable one.
        visible_.append(QVariantMap{{"userId", e.userId},
                                    {"name", e.name},
                                    {"avatarUrl", e.record.value("avatarUrl")},
                                    {"role", e.role},
                                    {"roleLabel", roleLabel(e.role)},
                                    {"isMuted", e.record.value("isMuted").toBool()},
                                    {"selected", selection_.contains(e.userId)},
                                    {"hasActions", mine >= 1 && e.role < 2}});
    }
    Q_EMIT changed();
}

QStringList GroupMembersPageState::visibleIds() const {
    QStringList out;
    for (int i : visiblePositions_) out.append(index_.at(i).userId);
    return out;
}

QString GroupMembersPageState::removeLabel() const {
    return selection_.isEmpty() ? QString() : QStringLiteral("移除 (%1)").arg(selection_.size());
}

QString GroupMembersPageState::emptyText() const {
    return inactiveMode_ ? QStringLiteral("没有符合条件的成员") : QStringLiteral("暂无成员");
}

void GroupMembersPageState::setQuery(const QString& text) {
    // The selection is left alone, so a selected member hidden by the search still counts in
    // removeLabel() and is still sent by removeSelected().
    query_ = text.trimmed();
    rebuild();
}

void GroupMembersPageState::enterInactiveMode() {
    if (myRole() < 1) return;
    inactiveMode_ = true;
    rebuild();
}

void GroupMembersPageState::leaveInactiveMode() {
    inactiveMode_ = false;
    selection_.clear();
    rebuild();
}

void GroupMembersPageState::setMonths(int months) {
    // A value outside the offered choices falls back to 3, for example 5. The selection is cleared
    // because a new cut-off changes who qualifies.
    months_ = kMonthChoices.contains(months) ? months : 3;
    selection_.clear();
    rebuild();
}

void GroupMembersPageState::toggleSelected(const QString& userId) {
    if (!selection_.removeOne(userId)) selection_.append(userId);
    rebuild();
}

void GroupMembersPageState::selectAllShown() {
    // Replaces the selection instead of adding to it, so earlier picks that the current search
    // hides are dropped.
    selection_ = visibleIds();
    rebuild();
}

QString GroupMembersPageState::confirmRemoveText() const {
    return selection_.isEmpty() ? QString() : QStringLiteral("确定移除 %1 名成员？").arg(selection_.size());
}

void GroupMembersPageState::removeSelected() {
    if (selection_.isEmpty()) return;
    // The selection stays in place until the success event clears it, so it is still there if the
    // removal does not succeed.
    groups_->kickInactive(conversationId_, selection_);
}

void GroupMembersPageState::openMember(const QString& userId) {
    if (userId.isEmpty() || userId == myUserId_) return;
    if (canAddFriend()) {
        Q_EMIT openProfile(userId, false, conversationId_);
    } else {
        Q_EMIT toast(QStringLiteral("该群不允许添加好友"));
    }
}

QVariantList GroupMembersPageState::memberActions(const QString& userId) const {
    const int i = indexOf(userId);
    const int role = i >= 0 ? index_.at(i).role : 0;
    const int mine = myRole();
    // An unknown user gets role 0 above, so the test on i is what stops at(-1) below.
    if (mine < 1 || role >= 2 || i < 0) return {};
    QVariantList out;
    if (mine == 2) {
        out.append(QVariantMap{{"action", "admin"},
                               {"label", role == 1 ? QStringLiteral("取消管理员") : QStringLiteral("设为管理员")},
                               {"destructive", false}});
    }
    const bool muted = index_.at(i).record.value("isMuted").toBool();
    out.append(QVariantMap{{"action", "mute"},
                           {"label", muted ? QStringLiteral("解除禁言") : QStringLiteral("禁言")},
                           {"destructive", false}});
    out.append(
        QVariantMap{{"action", "kick"}, {"label", QStringLiteral("踢出 ") + index_.at(i).name}, {"destructive", true}});
    return out;
}

void GroupMembersPageState::runMemberAction(const QString& userId, const QString& action) {
    const int i = indexOf(userId);
    // Checked again because the list or the viewer's role may have changed since the sheet was
    // opened.
    if (i < 0 || memberActions(userId).isEmpty()) return;
    if (action == QLatin1String("admin") && myRole() == 2) {
        // Sends the opposite of the current state: role 1 sends false, role 0 sends true. Muting
        // below toggles in the same way.
        groups_->setAdmin(conversationId_, userId, index_.at(i).role != 1);
    } else if (action == QLatin1String("mute")) {
        groups_->muteMember(conversationId_, userId, !index_.at(i).record.value("isMuted").toBool());
    } else if (action == QLatin1String("kick")) {
        groups_->kickMember(conversationId_, userId);
    }
}

}  // namespace qv
