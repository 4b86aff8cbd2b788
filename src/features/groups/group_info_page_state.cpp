/*
 * Holds the state behind one group's page in two maps, group_ for the page and conversation_ for
 * what is handed back to the chat, plus the members as a hash with a separate order list. start()
 * fills them and subscribes; group events then pass through onGroupEvent(), whose handlers edit
 * that state and report whether changed() is due. Setters run the other way: they send a command
 * and write the new value locally without awaiting an answer. The picture and invitation flows are
 * coroutines, which copy alive_ before they suspend and test it before using the page again.
 */
#include "features/groups/group_info_page_state.h"

#include <QHash>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "features/groups/group_announcements.h"
#include "features/groups/group_friends.h"
#include "im/api/group_channel.h"
#include "features/groups/group_vocabulary.h"

namespace qv {

namespace {

// Tells numeric variants from bools and strings, so a count sent as text, such as "5", is not
// taken for a number by the event handlers.
bool infoIsNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
    }
}

// The table lives in the frame, so the write ends after the page has gone.
QCoro::Task<void> infoStoreConversationValues(std::shared_ptr<ConversationStore> store, QString conversationId,
                                              QVariantMap values) {
    auto update = store->updateConversation(conversationId, values);
    co_await std::move(update);
}

// The camel key wins by presence, not by content: a map that holds it with a null value gives an
// empty text even when the snake key has one.
QString infoText(const QVariantMap& map, const char* camel, const char* snake) {
    const QVariant v =
        map.contains(QLatin1String(camel)) ? map.value(QLatin1String(camel)) : map.value(QLatin1String(snake));
    return v.isNull() ? QString() : toStringOrEmpty(v);
}

// Chooses the key as infoText() does and uses the fallback only for a missing or null value. A
// number is true when its integer form is not zero, so a stored 1 reads as true and a stored 0 as
// false.
bool infoFlag(const QVariantMap& map, const char* camel, const char* snake, bool fallback) {
    const QVariant v =
        map.contains(QLatin1String(camel)) ? map.value(QLatin1String(camel)) : map.value(QLatin1String(snake));
    if (!v.isValid() || v.isNull()) return fallback;
    return infoIsNumber(v) ? v.toLongLong() != 0 : v.toBool();
}

}  // namespace

// Absent friends, transport, store and commands are replaced by do-nothing implementations, so the
// methods call them without null checks. The group channel has no such default and must be
// supplied by the caller.
GroupInfoPageState::GroupInfoPageState(std::shared_ptr<GroupChannel> groups, ConversationAccess conversations,
                                       std::shared_ptr<ChatTransport> transport, std::shared_ptr<GroupFriends> friends,
                                       QObject* parent)
    : QObject(parent),
      conversations_(std::move(conversations)),
      friends_(friends ? std::move(friends) : std::make_shared<NoGroupFriends>()),
      transport_(transport ? std::move(transport) : std::make_shared<NoChatTransport>()),
      groups_(std::move(groups)) {
    if (!conversations_.store) conversations_.store = std::make_shared<NoConversationStore>();
    if (!conversations_.commands) conversations_.commands = std::make_shared<NoConversationCommands>();
}

// Coroutines hold their own copy of this shared flag, so one that resumes after the destruction
// reads false and leaves without touching the object.
GroupInfoPageState::~GroupInfoPageState() { *alive_ = false; }

// Roles are computed and changed() is emitted before the SDK check, so a page opened without an
// initialised SDK still shows its cached content, though it asks for nothing and receives no
// events.
void GroupInfoPageState::start(const QVariantMap& conversation, const QString& myUserId) {
    group_ = conversation;
    conversation_ = conversation;
    myUserId_ = myUserId;
    const QVariant cached = group_.value("_cached_members");
    if (cached.typeId() == QMetaType::QVariantList) {
        for (const QVariant& m : cached.toList()) {
            if (m.typeId() != QMetaType::QVariantMap) continue;
            const QString id = memberUserId(m.toMap());
            // The order list takes an id only the first time while the insert overwrites, so a
            // duplicate id keeps its first position and its last data.
            if (!members_.contains(id)) memberOrder_.append(id);
            members_.insert(id, m.toMap());
        }
    }
    recomputeRoles();
    // onGroupEvent() drops everything while open_ is false, so the flag is set before the request
    // and the subscription.
    open_ = true;
    Q_EMIT changed();
    if (!ChatSdk::isInitialized()) return;
    const QString id = group_fields::id(group_);
    if (!id.isEmpty()) groups_->requestMembers(id);
    subscription_ = groups_->onGroupEvent(this, [this](const QVariantMap& e) { onGroupEvent(e); });
}

void GroupInfoPageState::close() {
    // Disconnecting stops only the events; clearing open_ is what makes a picture or invitation
    // coroutine still in flight end without a toast.
    open_ = false;
    QObject::disconnect(subscription_);
}

QVariantList GroupInfoPageState::members() const {
    QVariantList out;
    // QHash has no dependable iteration order, so the list is built by walking memberOrder_.
    for (const QString& id : memberOrder_) out.append(members_.value(id));
    return out;
}

QString GroupInfoPageState::name() const { return group_fields::name(group_); }
int GroupInfoPageState::memberCount() const { return group_fields::memberCount(group_); }
QString GroupInfoPageState::announcementText() const { return announcementPreviewText(group_); }
bool GroupInfoPageState::showQrRow() const {
    return canSeeGroupQr(group_fields::joinMode(group_), {isOwner_, isManager_});
}
QString GroupInfoPageState::joinModeText() const {
    // The raw value goes to the label function, with mode 0 assumed when neither spelling is
    // present.
    return joinModeLabel(group_.contains("joinMode") ? group_.value("joinMode") : group_.value("join_mode", 0));
}
QString GroupInfoPageState::addFriendModeText() const {
    const QVariant v =
        group_.contains("addFriendMode") ? group_.value("addFriendMode") : group_.value("add_friend_mode");
    // Missing or null counts as mode 1, the same default as in addFriendMode(), so the label and
    // the rule agree for an unset group.
    return addFriendModeLabel(v.isValid() && !v.isNull() ? v : QVariant(1));
}
bool GroupInfoPageState::muteAll() const { return group_fields::muteAll(group_); }
bool GroupInfoPageState::blockLinks() const { return group_fields::blockLinks(group_); }
QString GroupInfoPageState::groupId() const { return group_fields::id(group_); }
QString GroupInfoPageState::remark() const { return infoText(group_, "groupRemark", "group_remark"); }
QString GroupInfoPageState::myNickname() const { return infoText(group_, "myNickname", "my_nickname"); }
bool GroupInfoPageState::muted() const { return infoFlag(group_, "muted", "is_muted", false); }
bool GroupInfoPageState::savedToContacts() const {
    // The isSaved pair is read first and serves as the fallback, so it decides only when the
    // chosen savedToContacts value is missing or null.
    return infoFlag(group_, "savedToContacts", "saved_to_contacts", infoFlag(group_, "isSaved", "is_saved", false));
}
int GroupInfoPageState::joinMode() const {
    const QVariant v = group_.contains("joinMode") ? group_.value("joinMode") : group_.value("join_mode");
    return v.isValid() && !v.isNull() ? static_cast<int>(toIntOr(v, 0)) : 0;
}
int GroupInfoPageState::addFriendMode() const {
    const QVariant v =
        group_.contains("addFriendMode") ? group_.value("addFriendMode") : group_.value("add_friend_mode");
    // An unset mode means 1, under which mayReachMembers() admits only the owner.
    return v.isValid() && !v.isNull() ? static_cast<int>(toIntOr(v, 0)) : 1;
}
bool GroupInfoPageState::historyVisible() const { return infoFlag(group_, "historyVisible", "history_visible", true); }

QString GroupInfoPageState::leaveLabel() const {
    return isOwner_ ? QStringLiteral("解散群聊") : QStringLiteral("退出群聊");
}

// Derives both roles from the owner and admin ids in group_, so it has to run again when those ids
// change. onMembersResponse() goes another way and takes the roles from my own member entry.
void GroupInfoPageState::recomputeRoles() {
    const GroupRights r =
        groupRightsFor(myUserId_, std::nullopt, group_fields::ownerId(group_), group_fields::adminIds(group_));
    isOwner_ = r.owner;
    isManager_ = r.manager;
}

// An empty id never matches, so an event without a conversation id is not taken for this group
// even when the page has no id either.
bool GroupInfoPageState::ours(const QVariant& conversationId) const {
    const QString id = toStringOrEmpty(conversationId);
    return !id.isEmpty() && id == group_fields::id(group_);
}

// group_ itself is handed on, for example by openMessageSearch(), so its member copy has to follow
// each edit of the hash.
void GroupInfoPageState::rebuildCache() { group_.insert("_cached_members", members()); }

std::optional<QVariantMap> GroupInfoPageState::ownEventData(const QVariantMap& event) const {
    const QVariant data = event.value("data");
    if (data.typeId() != QMetaType::QVariantMap || !ours(data.toMap().value("conversationId"))) return std::nullopt;
    return data.toMap();
}

// Merges the event field by field into both maps, so keys that the event lacks keep their old
// values.
bool GroupInfoPageState::onInfoUpdated(const QVariantMap& event) {
    const std::optional<QVariantMap> own = ownEventData(event);
    if (!own) return false;
    const QVariantMap& data = *own;
    // Owner and admin ids are left alone here because this handler does not call recomputeRoles();
    // taking them over would let the map and the role flags drift apart.
    static const QStringList kept{"conversationId", "ownerId", "owner_id", "adminIds", "admin_ids"};
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        // A null is skipped and so cannot clear a field, while an empty string is stored and can.
        if (kept.contains(it.key()) || it->isNull() || !it->isValid()) continue;
        group_.insert(it.key(), *it);
        conversation_.insert(it.key(), *it);
        // The event's "name" and "avatarUrl" are the fields the maps
        // keep as groupName and groupAvatar, which are read first.
        if (it.key() == u"name") {
            for (QVariantMap* map : {&group_, &conversation_}) {
                map->insert(QStringLiteral("groupName"), *it);
                map->insert(QStringLiteral("group_name"), *it);
            }
        } else if (it.key() == u"avatarUrl") {
            for (QVariantMap* map : {&group_, &conversation_}) {
                map->insert(QStringLiteral("groupAvatar"), *it);
                map->insert(QStringLiteral("group_avatar"), *it);
            }
        }
    }
    // The chat is told here, before the page: changed() follows only when onGroupEvent() sees the
    // true answer.
    Q_EMIT conversationUpdated(conversation_);
    return true;
}

bool GroupInfoPageState::onMembersResponse(const QVariantMap& event) {
    const QVariant rawData = event.value("data");
    const QString conv = toStringOrEmpty(event.value("conversationId"));
    if (!conv.isEmpty() && conv != group_fields::id(group_)) return false;
    if (rawData.typeId() != QMetaType::QVariantList || myUserId_.isEmpty()) return false;
    const QVariantList list = rawData.toList();
    std::optional<QVariantMap> mine;
    for (const QVariant& m : list) {
        if (m.typeId() == QMetaType::QVariantMap && memberUserId(m.toMap()) == myUserId_) {
            mine = m.toMap();
            break;
        }
    }
    // Nothing has been modified up to this point, so a list without my own entry leaves roles,
    // count and members as they were.
    if (!mine) return false;
    const int role = memberRole(*mine);
    // Role 2 sets both flags and role 1 only isManager_, so an owner passes the manager checks of
    // the setters too.
    isOwner_ = role == 2;
    isManager_ = role > 0;
    group_.insert("memberCount", list.size());
    // The response replaces the list as a whole. Inserting into the old hash would keep people who
    // are no longer in the group.
    members_.clear();
    memberOrder_.clear();
    for (const QVariant& m : list) {
        if (m.typeId() != QMetaType::QVariantMap) continue;
        const QString id = memberUserId(m.toMap());
        if (!members_.contains(id)) memberOrder_.append(id);
        members_.insert(id, m.toMap());
    }
    group_.insert("_cached_members", list);
    if (isManager_ && ChatSdk::isInitialized()) groups_->requestJoinRequests(group_fields::id(group_));
    return true;
}

bool GroupInfoPageState::onMemberJoined(const QVariantMap& event) {
    const std::optional<QVariantMap> own = ownEventData(event);
    if (!own) return false;
    const QVariantMap& data = *own;
    const QVariant fresh = data.value("newMembers");
    if (fresh.typeId() != QMetaType::QVariantList) return false;
    for (const QVariant& m : fresh.toList()) {
        if (m.typeId() != QMetaType::QVariantMap) continue;
        const QString id = memberUserId(m.toMap());
        // Without an id the entry would occupy the hash slot of the empty key, and onMemberLeft(),
        // which refuses empty ids, could never remove it.
        if (id.isEmpty()) continue;
        if (!members_.contains(id)) memberOrder_.append(id);
        members_.insert(id, m.toMap());
    }
    const QVariant count = data.value("memberCount");
    // The event's own count is preferred to the list length: with 5 known members and a
    // memberCount of 200, 200 is stored. If the count is missing or not a number, the length is
    // used.
    const qint64 n = infoIsNumber(count) ? count.toLongLong() : memberOrder_.size();
    group_.insert("memberCount", n);
    group_.insert("member_count", n);
    rebuildCache();
    return true;
}

bool GroupInfoPageState::onMemberLeft(const QVariantMap& event) {
    const std::optional<QVariantMap> own = ownEventData(event);
    if (!own) return false;
    const QVariantMap& data = *own;
    const QString id = toStringOrEmpty(data.value("userId"));
    // An id that is not listed answers false, so a repeated event for the same person changes
    // nothing and causes no redraw.
    if (id.isEmpty() || !members_.contains(id)) return false;
    members_.remove(id);
    memberOrder_.removeAll(id);
    group_.insert("memberCount", memberOrder_.size());
    group_.insert("member_count", memberOrder_.size());
    rebuildCache();
    return true;
}

bool GroupInfoPageState::onOwnerTransferred(const QVariantMap& event) {
    const std::optional<QVariantMap> own = ownEventData(event);
    if (!own) return false;
    const QVariantMap& data = *own;
    const QString owner = toStringOrEmpty(data.value("newOwnerId"));
    // Both owner keys are replaced before recomputeRoles(), which reads the owner id from group_;
    // in the other order the roles would still be those of the old owner.
    group_.insert("ownerId", owner);
    group_.insert("owner_id", owner);
    recomputeRoles();
    Q_EMIT toast(QStringLiteral("success"), QStringLiteral("群主已转让"));
    return true;
}

bool GroupInfoPageState::onJoinRequestNotified(const QVariantMap& event) {
    const std::optional<QVariantMap> own = ownEventData(event);
    if (!own) return false;
    const QVariantMap& data = *own;
    const QVariant count = data.value("pendingCount");
    // A notification without a numeric count stands for one more request, so 3 pending become 4.
    pendingCount_ = infoIsNumber(count) ? count.toInt() : pendingCount_ + 1;
    return true;
}

bool GroupInfoPageState::onJoinRequestCountUpdated(const QVariantMap& event) {
    const std::optional<QVariantMap> own = ownEventData(event);
    if (!own) return false;
    const QVariantMap& data = *own;
    // This event states the total, so a missing count gives 0 here instead of a step upwards.
    pendingCount_ = static_cast<int>(toIntOr(data.value("pendingCount"), 0));
    return true;
}

bool GroupInfoPageState::onJoinRequestsResponse(const QVariantMap& event) {
    const QVariant rawData = event.value("data");
    if (rawData.typeId() != QMetaType::QVariantList) return false;
    // Only the length is kept: three requests in the list set the count to 3, whatever it was
    // before, and an empty list brings it to 0.
    pendingCount_ = static_cast<int>(rawData.toList().size());
    return true;
}

bool GroupInfoPageState::onLeftGroup(const QVariantMap&) {
    Q_EMIT closeWithChat();
    // The signal already asks for the page to be closed, so false keeps changed() from following
    // it.
    return false;
}

void GroupInfoPageState::onGroupEvent(const QVariantMap& event) {
    if (!open_) return;
    using Handler = bool (GroupInfoPageState::*)(const QVariantMap& event);
    // One handler per event type; each answers whether the page changed.
    static const QHash<QString, Handler> handlers{
        {QStringLiteral("group_info_updated"), &GroupInfoPageState::onInfoUpdated},
        {QStringLiteral("group_settings_updated"), &GroupInfoPageState::onInfoUpdated},
        {QStringLiteral("group_announcement_updated"), &GroupInfoPageState::onInfoUpdated},
        {QStringLiteral("group_members_response"), &GroupInfoPageState::onMembersResponse},
        {QStringLiteral("group_member_joined"), &GroupInfoPageState::onMemberJoined},
        {QStringLiteral("group_member_left"), &GroupInfoPageState::onMemberLeft},
        {QStringLiteral("group_transfer_owner_success"), &GroupInfoPageState::onOwnerTransferred},
        {QStringLiteral("group_join_request_notification"), &GroupInfoPageState::onJoinRequestNotified},
        {QStringLiteral("group_join_request_count_updated"), &GroupInfoPageState::onJoinRequestCountUpdated},
        {QStringLiteral("join_requests_response"), &GroupInfoPageState::onJoinRequestsResponse},
        {QStringLiteral("group_quit_success"), &GroupInfoPageState::onLeftGroup},
        {QStringLiteral("group_disband_success"), &GroupInfoPageState::onLeftGroup},
    };
    // QHash::value() gives a null member pointer for a type that is not in the table, and the test
    // below then ignores the event.
    const Handler handler = handlers.value(event.value("type").toString());
    if (handler && (this->*handler)(event)) Q_EMIT changed();
}

// Keeps both maps and both spellings in step, which matters because the readers look at the camel
// key first. The two values may differ in type: setMuteAll(true) stores true under muteAll and 1
// under mute_all. The signals come after all the writes, so a listener never reads a half-updated
// pair.
void GroupInfoPageState::writeBoth(const QString& camel, const QString& snake, const QVariant& camelValue,
                                   const QVariant& snakeValue) {
    for (QVariantMap* map : {&group_, &conversation_}) {
        map->insert(camel, camelValue);
        map->insert(snake, snakeValue);
    }
    Q_EMIT changed();
    Q_EMIT conversationUpdated(conversation_);
}

bool GroupInfoPageState::connected() const { return transport_->isConnected(); }

// The manager settings share this order. The role check stands first so that a plain member
// neither sends a command nor sees a local change; then comes the command, and writeBoth() last.
void GroupInfoPageState::setMuteAll(bool value) {
    if (!isManager_) return;
    groups_->setMuteAll(group_fields::id(group_), value);
    writeBoth("muteAll", "mute_all", value, value ? 1 : 0);
}

void GroupInfoPageState::setBlockLinks(bool value) {
    if (!isManager_) return;
    groups_->setBlockLinks(group_fields::id(group_), value);
    writeBoth("blockLinks", "block_links", value, value ? 1 : 0);
}

void GroupInfoPageState::setHistoryVisible(bool value) {
    if (!isManager_) return;
    groups_->setHistoryVisible(group_fields::id(group_), value);
    writeBoth("historyVisible", "history_visible", value, value ? 1 : 0);
}

void GroupInfoPageState::setJoinMode(int mode) {
    if (!isManager_) return;
    groups_->setJoinMode(group_fields::id(group_), mode);
    writeBoth("joinMode", "join_mode", mode, mode);
}

void GroupInfoPageState::setAddFriendMode(int mode) {
    if (!isManager_) return;
    groups_->setAddFriendMode(group_fields::id(group_), mode);
    writeBoth("addFriendMode", "add_friend_mode", mode, mode);
}

// There is no role check, as this is a member's own value and not a setting of the group.
void GroupInfoPageState::setSavedToContacts(bool value) {
    groups_->setSavedToContacts(group_fields::id(group_), value);
    writeBoth("savedToContacts", "saved_to_contacts", value, value ? 1 : 0);
}

void GroupInfoPageState::setMuted(bool value) {
    const QString id = group_fields::id(group_);
    if (id.isEmpty()) return;
    spawn(setConversationMuted(conversations_, id, value), QStringLiteral("group conversation mute"));
    // muted() looks at this key before is_muted, so the new value wins even when the map still
    // holds an older is_muted.
    writeBoth("muted", "muted", value, value);
}

void GroupInfoPageState::storeValue(const QString& column, const QString& text) {
    QVariantMap values;
    values.insert(column, text.isEmpty() ? QVariant() : QVariant(text));
    // The id and the values are copied into the coroutine's parameters, so later edits of group_
    // do not reach a write that has already started.
    spawn(infoStoreConversationValues(conversations_.store, group_fields::id(group_), values),
          QStringLiteral("group row ") + column);
}

// The same value leaves in three forms. For a text of blanks, the trimmed remark is empty: the
// command carries nullopt, the maps hold an empty string, and storeValue() writes a null to the
// row.
void GroupInfoPageState::setRemark(const QString& text) {
    const QString id = group_fields::id(group_);
    if (id.isEmpty()) return;
    const QString remark = stripHtmlTags(text.trimmed());
    groups_->updateRemark(id, remark.isEmpty() ? std::nullopt : std::optional<QString>(remark));
    writeBoth("groupRemark", "group_remark", remark, remark);
    storeValue(QStringLiteral("group_remark"), remark);
}

// Follows the steps of setRemark(): without a group id nothing is sent or shown, and the cleaned
// text, not the typed one, goes to the command, the maps and the row.
void GroupInfoPageState::setMyNickname(const QString& text) {
    const QString id = group_fields::id(group_);
    if (id.isEmpty()) return;
    const QString nickname = stripHtmlTags(text.trimmed());
    groups_->updateMyNickname(id, nickname.isEmpty() ? std::nullopt : std::optional<QString>(nickname));
    writeBoth("myNickname", "my_nickname", nickname, nickname);
    storeValue(QStringLiteral("my_nickname"), nickname);
}

void GroupInfoPageState::rename(const QString& text) {
    const QString name = stripHtmlTags(text.trimmed());
    // The second trim is needed because stripping can uncover blanks: "<b> </b>" survives the
    // first trim and is blank once its tags are gone.
    if (!isManager_ || name.trimmed().isEmpty()) return;
    // The nullopt stands in the avatar's place, so this command carries a name only.
    groups_->updateGroup(group_fields::id(group_), name, std::nullopt);
    writeBoth("groupName", "group_name", name, name);
}

void GroupInfoPageState::inviteMembers(const QStringList& ids) {
    if (ids.isEmpty()) return;
    // Without a connection the command would be dropped: claiming the
    // invitation would be a lie.
    if (!connected()) {
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("网络未连接，邀请失败"));
        return;
    }
    groups_->inviteMembers(group_fields::id(group_), ids);
    // The number is how many friends were asked for. No answer is awaited, so it does not say how
    // many have joined.
    Q_EMIT toast(QStringLiteral("success"), QStringLiteral("已邀请 %1 人").arg(ids.size()));
}

// Only sends the command. The owner ids and roles stay as they are until
// group_transfer_owner_success reaches onOwnerTransferred(), so a transfer that is not confirmed
// leaves the page unchanged.
void GroupInfoPageState::transferOwner(const QString& newOwnerId) {
    if (!isOwner_ || newOwnerId.isEmpty() || newOwnerId == myUserId_) return;
    groups_->transferOwner(group_fields::id(group_), newOwnerId);
}

// The page stays open after the command; closeWithChat() is emitted only when the matching quit or
// disband event comes back.
void GroupInfoPageState::leave() {
    if (isOwner_) {
        groups_->disbandGroup(group_fields::id(group_));
    } else {
        groups_->quitGroup(group_fields::id(group_));
    }
}

QString GroupInfoPageState::leaveQuestion() const {
    return isOwner_ ? QStringLiteral("确定要解散群聊吗？") : QStringLiteral("确定要退出群聊吗？");
}

QVariantList GroupInfoPageState::transferCandidates() const {
    QVariantList out;
    for (const QString& id : memberOrder_) {
        // My own entry is left out, as transferOwner() refuses my id anyway.
        if (id != myUserId_) out.append(members_.value(id));
    }
    return out;
}

// Mode 0 admits everybody, and a mode outside 0 to 2 admits nobody. For an admin who is not the
// owner, mode 1 answers no and mode 2 yes.
bool GroupInfoPageState::mayReachMembers() const {
    const int mode = addFriendMode();
    return mode == 0 || (mode == 1 && isOwner_) || (mode == 2 && isManager_);
}

void GroupInfoPageState::openMember(const QString& userId) {
    if (userId.isEmpty() || userId == myUserId_) return;
    if (!mayReachMembers()) {
        Q_EMIT toast(QStringLiteral("info"), QStringLiteral("该群不允许添加好友"));
        return;
    }
    Q_EMIT profileRequested(userId, group_fields::id(group_));
}

void GroupInfoPageState::openMembersPage() {
    const int mode = addFriendMode();
    if (!mayReachMembers()) {
        Q_EMIT toast(QStringLiteral("info"), QStringLiteral("该群不允许添加好友"));
        return;
    }
    // The roles and the mode are passed as a snapshot, so later changes on this page do not reach
    // the map already sent.
    Q_EMIT membersPageRequested({{"conversationId", group_fields::id(group_)},
                                 {"isManager", isManager_},
                                 {"isOwner", isOwner_},
                                 {"addFriendMode", mode}});
}

// One upload runs at a time. A QCoro task starts at once and runs to its first suspension, so
// avatarBusy_ is already set when this call returns. The uploader is not owned here and must live
// until its upload has ended.
void GroupInfoPageState::changeAvatar(QString localPath, GroupAvatarUploader* uploader) {
    if (avatarBusy_ || !uploader || localPath.isEmpty() || !isManager_) return;
    spawn(runAvatarChange(std::move(localPath), uploader), QStringLiteral("group avatar change"));
}

QCoro::Task<void> GroupInfoPageState::runAvatarChange(QString localPath, GroupAvatarUploader* uploader) {
    const std::shared_ptr<bool> alive = alive_;
    // Copied before the await, so the command later goes to the group for which the upload was
    // started.
    const QString conversationId = group_fields::id(group_);
    avatarBusy_ = true;
    Q_EMIT changed();
    debugConsolePrint(QStringLiteral("[GroupAvatar] conversationId: ") + conversationId);
    debugConsolePrint(QStringLiteral("[GroupAvatar] 开始上传头像..."));
    GroupAvatarUploader::Result result;
    try {
        auto upload = uploader->uploadAvatar(localPath);
        result = co_await std::move(upload);
        debugConsolePrint(QStringLiteral("[GroupAvatar] uploadRes: success=%1 url=%2 message=%3")
                              .arg(result.success)
                              .arg(result.url.value_or(QStringLiteral("null")), result.message));
    } catch (const std::exception& e) {
        result.success = false;
        debugConsolePrint(QStringLiteral("[GroupAvatar] 异常: ") + QString::fromUtf8(e.what()));
        // The page may have been destroyed during the await. *alive is read first, and the short
        // circuit keeps open_ from being touched in that case; the same order is needed after a
        // normal return.
        if (!*alive || !open_) co_return;
        avatarBusy_ = false;
        Q_EMIT changed();
        Q_EMIT toast(QStringLiteral("error"),
                     error_text::labelled(QStringLiteral("上传失败"), QString::fromUtf8(e.what())));
        co_return;
    }
    if (!*alive || !open_) co_return;
    // Cleared before the branches below, because each of them emits changed(), directly or through
    // writeBoth(), and the bindings then read the flag.
    avatarBusy_ = false;
    // Success alone is not enough: without a non-empty url there is nothing to send, so that
    // result is reported as a failed upload too.
    if (!result.success || !result.url || result.url->isEmpty()) {
        debugConsolePrint(QStringLiteral("[GroupAvatar] 上传失败: ") + result.message);
        Q_EMIT changed();
        Q_EMIT toast(QStringLiteral("error"), userFacingErrorText(result.message, QStringLiteral("上传失败")));
        co_return;
    }
    // The picture is stored, but the group keeps its old avatar unless the
    // command can leave now.
    if (!connected()) {
        Q_EMIT changed();
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("网络未连接，群头像未更新"));
        co_return;
    }
    debugConsolePrint(QStringLiteral("[GroupAvatar] 上传成功, newUrl: ") + *result.url);
    debugConsolePrint(QStringLiteral("[GroupAvatar] 发送 group_update WebSocket 消息..."));
    // The nullopt in the name's place makes this the counterpart of rename(): only the picture is
    // sent.
    groups_->updateGroup(conversationId, std::nullopt, *result.url);
    // Every reader of the avatar finds the new one: the header, the chat
    // and the conversation list read different spellings.
    for (QVariantMap* map : {&group_, &conversation_}) map->insert(QStringLiteral("avatarUrl"), *result.url);
    // This comes last because it emits the signals, and by then avatarUrl is already in both maps.
    writeBoth("groupAvatar", "group_avatar", *result.url, *result.url);
    Q_EMIT toast(QStringLiteral("success"), QStringLiteral("群头像已更新"));
}

// The uploader remains the caller's and must outlive its use here. It may be null, which is
// reported only after a picture has been picked.
void GroupInfoPageState::setAvatarTools(ImagePicker picker, GroupAvatarUploader* uploader) {
    picker_ = std::move(picker);
    uploader_ = uploader;
}

void GroupInfoPageState::changeAvatarFromPicker() {
    // avatarPicking_ covers the time the picker is open and avatarBusy_ the upload after it, so a
    // second tap in either phase starts nothing.
    if (!isManager_ || avatarBusy_ || avatarPicking_ || !picker_) return;
    spawn(runAvatarPick(), QStringLiteral("group avatar pick"));
}

QCoro::Task<void> GroupInfoPageState::runAvatarPick() {
    const std::shared_ptr<bool> alive = alive_;
    avatarPicking_ = true;
    // The copy in the coroutine frame keeps the callable and its captures alive while its task is
    // pending, even if setAvatarTools() replaces picker_ or the page is destroyed.
    const ImagePicker picker = picker_;
    std::optional<QString> picked;
    try {
        auto picking = picker(QStringLiteral("更换群头像"));
        picked = co_await std::move(picking);
    } catch (...) {
        // A picker that throws is treated like a cancelled pick, so the flow still reaches the
        // reset of avatarPicking_ and the next tap works.
        picked.reset();
    }
    if (!*alive) co_return;
    // Reset before open_ is looked at, so that a page closed during the pick does not keep the
    // flag set.
    avatarPicking_ = false;
    debugConsolePrint(QStringLiteral("[GroupAvatar] pickedFile: ") + picked.value_or(QStringLiteral("null")));
    if (!picked || picked->isEmpty() || !open_) co_return;
    if (!uploader_) {
        // The picture would go nowhere: no upload service is bound.
        Q_EMIT toast(QStringLiteral("error"), QStringLiteral("上传失败: 上传服务不可用"));
        co_return;
    }
    // changeAvatar() tests the manager role again, which an event may have taken away while the
    // picker was open.
    changeAvatar(*picked, uploader_);
}

void GroupInfoPageState::requestInvite() {
    // A second tap while the friends are still loading is dropped, so one request leads to one
    // sheet.
    if (inviteLoading_ || !open_) return;
    // Where only admins may invite, the server refuses anybody else's
    // invitation: offering the sheet would end in a success toast for
    // invitations that never happen.
    if (joinMode() == 2 && !isManager_) {
        Q_EMIT toast(QStringLiteral("info"), QStringLiteral("仅管理员可邀请"));
        return;
    }
    spawn(runInvite(), QStringLiteral("group invite friends"));
}

QCoro::Task<void> GroupInfoPageState::runInvite() {
    const std::shared_ptr<bool> alive = alive_;
    inviteLoading_ = true;
    // A copy of the ids, so the sheet marks the members known when the invitation was requested.
    QSet<QString> existing;
    for (const QString& id : memberOrder_) existing.insert(id);
    auto loading = loadGroupFriends(friends_);
    const QVariantList friends = co_await std::move(loading);
    if (!*alive) co_return;
    // Cleared before the open_ test, so leaving early on a closed page does not block later
    // requests.
    inviteLoading_ = false;
    if (!open_) co_return;
    // loadGroupFriends() turns a failed server request into an empty list, so that case ends in
    // this toast as well.
    if (friends.isEmpty()) {
        Q_EMIT toast(QStringLiteral("info"), QStringLiteral("暂无好友可邀请"));
        co_return;
    }
    setInviteSheet(new GroupInviteSheetState(friends, existing, this));
}

void GroupInfoPageState::setInviteSheet(GroupInviteSheetState* sheet) {
    if (inviteSheet_ == sheet) return;
    // deleteLater() puts the deletion off until control is back in the event loop, so the old
    // sheet is still valid while inviteSheetChanged() moves its readers to the new one.
    if (inviteSheet_) inviteSheet_->deleteLater();
    inviteSheet_ = sheet;
    Q_EMIT inviteSheetChanged();
}

void GroupInfoPageState::confirmInvite() {
    if (!inviteSheet_ || !inviteSheet_->canConfirm()) return;
    // The ids are taken out before the sheet is given up. It closes in either case, even when
    // inviteMembers() then reports that there is no connection.
    const QStringList ids = inviteSheet_->selectedIds();
    setInviteSheet(nullptr);
    inviteMembers(ids);
}

void GroupInfoPageState::closeInviteSheet() { setInviteSheet(nullptr); }

void GroupInfoPageState::openMessageSearch() {
    const QString id = group_fields::id(group_);
    if (id.isEmpty()) return;
    // The map passed on is group_, which includes the changes made on this page since start().
    Q_EMIT messageSearchRequested({{"conversationId", id}, {"conversation", group_}, {"title", QString()}});
}

void GroupInfoPageState::openMediaGallery() {
    const QString id = group_fields::id(group_);
    if (id.isEmpty()) return;
    Q_EMIT mediaGalleryRequested(
        {{"conversationId", id}, {"conversation", group_}, {"title", QStringLiteral("图片与视频")}});
}

QVariantList GroupInfoPageState::previewMembers() const {
    const QString owner = ownerId();
    const QStringList admins = adminIds();
    QVariantList out;
    // mid() stops at the end of the list: of 8 members the first 5 are taken, of 3 all of them.
    for (const QString& id : memberOrder_.mid(0, kPreviewMembers)) {
        // The marks go into a copy, so members_, and with it the cached list and
        // transferCandidates(), stays free of these display keys.
        QVariantMap m = members_.value(id);
        // The test for an empty id keeps a member without one from being marked when the group's
        // owner id is empty too.
        const bool isOwner = !id.isEmpty() && id == owner;
        m.insert(QStringLiteral("ownerMark"), isOwner);
        m.insert(QStringLiteral("adminMark"), !isOwner && !id.isEmpty() && admins.contains(id));
        m.insert(QStringLiteral("shownName"), memberDisplayName(m));
        out.append(m);
    }
    return out;
}

QString GroupInfoPageState::avatarUrl() const { return group_fields::avatar(group_); }
QString GroupInfoPageState::ownerId() const { return group_fields::ownerId(group_); }
QStringList GroupInfoPageState::adminIds() const { return group_fields::adminIds(group_); }

QString GroupInfoPageState::shortGroupId() const {
    const QString id = group_fields::id(group_);
    // An id of 12 characters stays whole; one of 13 becomes its first 12 and the dots, 15
    // characters in all.
    return id.size() > 12 ? id.left(12) + QStringLiteral("...") : id;
}

}  // namespace qv
