/*
 * Takes the group commands of the real-time protocol, checks the sender's rights, changes the
 * group's record and pushes the resulting events. A command enters through handle and goes on to
 * dispatch, which routes it to creation, join decisions, manager settings or member commands;
 * handle then saves the group the command names. Applications to join, by command or by a direct
 * call of applyToJoin, end in addMembers or in a pending request. The records live in the
 * real-time server's directory, so a change of members must be followed by syncMembership, and a
 * path that does not pass through handle must call saveGroup itself.
 */
#include "group_hub.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "account_store.h"
#include "realtime_server.h"

namespace qv::server {

namespace {

// The commands that dispatch sends to onSettings instead of onMemberCommand. A type added here
// also needs its own line in onSettings; without one the command would change nothing and still
// broadcast the settings.
const QSet<QString>& hubManagerSettings() {
    static const QSet<QString> types{"group_set_mute_all", "group_set_block_links", "group_set_join_mode",
                                     "group_set_add_friend_mode", "group_set_history_visible"};
    return types;
}

// Ids arrive as texts (or numbers from other clients).
std::optional<qint64> hubUserId(const QVariant& v) {
    // Text that is no number, a number too large for qint64, zero and negatives all give nullopt;
    // " 42 " gives 42 thanks to the trim.
    bool ok = false;
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

// Keeps the order of the list and drops unusable entries and repeats: [7, "7", 0, "x", 9] gives
// [7, 9]. addMembers counts on this, since it does not look for repeats itself when it measures
// the group against its limit.
QList<qint64> hubUserIds(const QVariant& v) {
    QList<qint64> out;
    for (const QVariant& e : v.toList()) {
        if (const auto id = hubUserId(e); id && !out.contains(*id)) out.append(*id);
    }
    return out;
}

qint64 hubNow() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// The three callbacks capture this, so the hub must live for as long as the real-time server may
// call them.
GroupHub::GroupHub(AccountStore& accounts, RealtimeServer& realtime) : accounts_(accounts), realtime_(realtime) {
    realtime_.addCommandHandler([this](qint64 userId, const QVariantMap& command) { return handle(userId, command); });
    realtime_.addChatGuard(
        [this](qint64 sender, const QString& conversationId) { return chatRefusal(sender, conversationId); });
    // Recalling or deleting for everyone a message of someone else is the
    // group's owner's and admins' right; a plain member has only their own.
    realtime_.setModeratorCheck([this](qint64 userId, const QString& conversationId) {
        const Group* g = group(conversationId);
        if (!g) return false;
        const auto member = g->members.constFind(userId);
        return member != g->members.cend() && member->role > 0;
    });
    loadState();
}

QString GroupHub::createGroup(const QString& name, const QList<qint64>& memberIds, int maxMembers) {
    const QString id = realtime_.createGroup(QString(), name, memberIds, maxMembers);
    // Saved here because callers such as onCreate reach this without a conversation id that handle
    // could save by.
    saveGroup(id);
    return id;
}

GroupDirectory& GroupHub::groups() const { return realtime_.groups(); }

const GroupHub::Group* GroupHub::group(const QString& conversationId) const { return groups().find(conversationId); }

// Null for an unknown id. A change made through the pointer reaches the database when saveGroup
// runs, and the pointer must not be used after dissolve has removed the record.
GroupHub::Group* GroupHub::mutableGroup(const QString& conversationId) { return groups().find(conversationId); }

// Files the request without checking anything: whether the group exists, the user is already a
// member or a request is already waiting is for the caller to check, as applyToJoin does. For an
// unknown group the request is still stored, but no manager is notified.
QString GroupHub::addJoinRequest(const QString& conversationId, qint64 applicantId, const QString& message) {
    JoinRequest r;
    r.id = QStringLiteral("jr_%1").arg(nextRequest_++);
    r.conversationId = conversationId;
    r.applicantId = applicantId;
    r.message = message;
    r.status = QStringLiteral("pending");
    r.createdAt = hubNow();
    // Stored before the notification is built, because pendingCount reads requests_: with two
    // requests already waiting, the managers are told 3.
    requests_.insert(r.id, r);
    saveRequest(r);
    if (const Group* g = group(conversationId)) {
        QVariantMap data = requestRecord(r);
        data.insert("conversationId", conversationId);
        data.insert("pendingCount", pendingCount(conversationId));
        toManagers(*g, {{"type", "group_join_request_notification"}, {"data", data}});
    }
    return r.id;
}

QString GroupHub::inviteCodeFor(const QString& conversationId) {
    // A code already issued is reused, including one set through setInviteCode. The map runs from
    // code to group, so this direction is a linear search; if a group has several codes, which one
    // comes back depends on the hash order.
    for (auto it = inviteCodes_.cbegin(); it != inviteCodes_.cend(); ++it) {
        if (it.value() == conversationId) return it.key();
    }
    // Opaque to clients; the "/" and "+" of base64 are kept on purpose, so
    // that clients must treat the code as one path segment.
    const QByteArray digest =
        QCryptographicHash::hash(conversationId.toUtf8() + "qv-invite", QCryptographicHash::Sha256);
    // Twelve bytes of the digest make exactly 16 base64 characters, with no "=" padding. The
    // digest cannot be turned back into the conversation id, so the inviteCodes_ entry is what
    // lets groupOfInviteCode resolve the code.
    const QString code = QString::fromLatin1(digest.left(12).toBase64());
    inviteCodes_.insert(code, conversationId);
    saveInviteCode(code, conversationId);
    return code;
}

std::optional<QString> GroupHub::groupOfInviteCode(const QString& code) const {
    const auto it = inviteCodes_.constFind(code);
    // dissolve leaves inviteCodes_ as it is, so a code may outlast its group in memory; the
    // directory check makes such a code resolve to nothing.
    if (it == inviteCodes_.cend() || !groups().contains(*it)) return std::nullopt;
    return *it;
}

QVariantMap GroupHub::previewOf(const QString& conversationId) const {
    const Group* g = group(conversationId);
    if (!g) return {};
    QVariantMap out{{"conversationId", g->id},
                    {"groupName", g->name},
                    {"groupAvatarUrl", g->avatarUrl},
                    {"memberCount", g->members.size()},
                    {"announcement", announcementText(*g)}};
    // Without an account for the owner the two generator keys are left out, not sent empty. An
    // unknown group gives an empty map above.
    if (const auto owner = accounts_.userById(g->ownerId())) {
        out.insert("generatorName", owner->displayName);
        out.insert("generatorAvatarUrl", owner->avatarUrl);
    }
    return out;
}

// A returned text is the reason for a refusal; nullopt means the user has joined or has a request
// waiting. Callers that must tell these two apart have to look at the group's members.
std::optional<QString> GroupHub::applyToJoin(qint64 userId, const QString& conversationId, const QString& message) {
    Group* g = mutableGroup(conversationId);
    if (!g) return QStringLiteral("群聊不存在");
    if (g->members.contains(userId)) return QStringLiteral("你已在群聊中");
    // Join mode 0 lets the user in at once; every other value goes on to a request.
    if (g->joinMode == 0) {
        if (!addMembers(*g, {userId}, userId, QStringLiteral("group_apply_join"))) {
            return QStringLiteral("群成员已满");
        }
        // Callers outside the command path do not pass through handle, so the new member is saved
        // here.
        saveGroup(conversationId);
        return std::nullopt;
    }
    for (const JoinRequest& r : requests_) {
        // Decided requests do not count, so a rejected user may apply again. Applying twice while
        // the first request is pending succeeds without filing a second one or notifying the
        // managers again.
        if (r.conversationId == conversationId && r.applicantId == userId && r.status == QLatin1String("pending")) {
            return std::nullopt;  // one pending request per applicant
        }
    }
    addJoinRequest(conversationId, userId, message);
    return std::nullopt;
}

void GroupHub::refuse(qint64 userId, const QString& type, const QString& message) {
    realtime_.pushEvent(userId, {{"type", "error"}, {"requestType", type}, {"message", message}});
}

// Walks the live member list, so a member must be in the record to receive the event: addMembers
// inserts before it calls this, and removeMember removes afterwards. Nothing reached from
// pushEvent may change g.members during the walk.
void GroupHub::broadcast(const Group& g, const QVariantMap& event) {
    for (const Member& m : g.members) {
        realtime_.pushEvent(m.userId, event);
    }
}

void GroupHub::toManagers(const Group& g, const QVariantMap& event) {
    for (const Member& m : g.members) {
        if (m.role > 0) realtime_.pushEvent(m.userId, event);
    }
}

// Ids leave as text, a form hubUserId reads back. A member without an account is still listed,
// with empty name and avatar. The member's remark and savedToContacts are not part of the record,
// because it is sent to other members too.
QVariantMap GroupHub::memberRecord(const Group&, const Member& m) const {
    const auto user = accounts_.userById(m.userId);
    return {{"userId", QString::number(m.userId)},
            {"displayName", user ? user->displayName : QString()},
            {"avatarUrl", user ? user->avatarUrl : QString()},
            {"myNickname", m.nickname},
            {"role", m.role},
            {"lastActiveAt", m.lastActiveAt},
            {"isMuted", m.muted}};
}

QVariantList GroupHub::memberRecords(const Group& g) const {
    QVariantList out;
    for (const Member& m : g.members) out.append(memberRecord(g, m));
    return out;
}

// Carries the whole set of settings, not just the changed one, so one event serves every settings
// command and also group_mute_member, whose effect shows in mutedMembers.
QVariantMap GroupHub::settingsEvent(const Group& g) const {
    QVariantList muted;
    for (const Member& m : g.members) {
        if (m.muted) muted.append(QString::number(m.userId));
    }
    return {{"type", "group_settings_updated"},
            {"data", QVariantMap{{"conversationId", g.id},
                                 {"muteAll", g.muteAll},
                                 {"blockLinks", g.blockLinks},
                                 {"addFriendMode", g.addFriendMode},
                                 {"joinMode", g.joinMode},
                                 {"searchable", g.searchable},
                                 {"historyVisible", g.historyVisible},
                                 {"mutedMembers", muted}}}};
}

QVariantMap GroupHub::requestRecord(const JoinRequest& r) const {
    const auto user = accounts_.userById(r.applicantId);
    return {{"requestId", r.id},
            {"conversationId", r.conversationId},
            {"applicantId", QString::number(r.applicantId)},
            {"applicantName", user ? user->displayName : QString()},
            {"applicantAvatar", user ? user->avatarUrl : QString()},
            {"message", r.message},
            {"status", r.status},
            {"createdAt", r.createdAt}};
}

// The announcements travel as a JSON array inside a text, newest first because
// group_set_announcement prepends. With no announcements the text is empty rather than "[]".
QString GroupHub::announcementText(const Group& g) const {
    if (g.announcements.isEmpty()) return {};
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(g.announcements)).toJson(QJsonDocument::Compact));
}

int GroupHub::pendingCount(const QString& conversationId) const {
    int n = 0;
    for (const JoinRequest& r : requests_) {
        if (r.conversationId == conversationId && r.status == QLatin1String("pending")) ++n;
    }
    return n;
}

void GroupHub::syncMembership(const Group& g) { realtime_.groupChanged(g.id); }

// Works in two passes so that a refusal adds nobody. False means over the limit, and the actor has
// then already been sent the error. The record is changed but not saved here; that is left to
// handle or to the caller.
bool GroupHub::addMembers(Group& g, const QList<qint64>& ids, qint64 actor, const QString& type) {
    QList<qint64> fresh;
    for (qint64 id : ids) {
        // Present members and ids without an account are passed over silently and take no place in
        // the count.
        if (!g.members.contains(id) && accounts_.userById(id)) fresh.append(id);
    }
    // With a limit of 5 and 4 members, two new ids give 6 > 5 and are refused; if one of the two
    // is already a member, 4 + 1 = 5 passes.
    if (g.members.size() + fresh.size() > g.maxMembers) {
        refuse(actor, type, QStringLiteral("群成员已满"));
        return false;
    }
    // Nobody new counts as success, so approving an applicant who has meanwhile been invited still
    // works, and no join event goes out.
    if (fresh.isEmpty()) return true;
    QVariantList records;
    for (qint64 id : fresh) {
        Member m;
        m.userId = id;
        m.lastActiveAt = hubNow();
        g.members.insert(id, m);
        records.append(memberRecord(g, m));
    }
    // Runs once after all inserts, so the real-time side sees the finished list before the
    // newcomers and the old members get the event.
    syncMembership(g);
    broadcast(g, {{"type", "group_member_joined"},
                  {"data", QVariantMap{{"conversationId", g.id},
                                       {"newMembers", records},
                                       {"memberCount", g.members.size()},
                                       {"groupName", g.name},
                                       {"groupAvatar", g.avatarUrl},
                                       {"ownerId", QString::number(g.ownerId())}}}});
    return true;
}

void GroupHub::removeMember(Group& g, qint64 userId) {
    const QVariantMap left{{"type", "group_member_left"},
                           {"data", QVariantMap{{"conversationId", g.id}, {"userId", QString::number(userId)}}}};
    // Sent before the removal so that the removed member gets the event as well.
    broadcast(g, left);
    g.members.remove(userId);
    syncMembership(g);
}

// The record goes first, so groupChanged runs when the directory no longer has the group. The
// requests go too, which keeps onJoinDecision from finding one for a group that is gone. The
// stored copy is dealt with by the saveGroup call in handle.
void GroupHub::dissolve(const QString& conversationId) {
    groups().remove(conversationId);
    for (auto it = requests_.begin(); it != requests_.end();) {
        it = it->conversationId == conversationId ? requests_.erase(it) : std::next(it);
    }
    realtime_.groupChanged(conversationId);
}

// nullopt means this hub has no objection, which is also the answer for a conversation that is not
// a group in the directory.
std::optional<QVariantMap> GroupHub::chatRefusal(qint64 sender, const QString& conversationId) const {
    const Group* g = group(conversationId);
    if (!g) return std::nullopt;
    const auto m = g->members.constFind(sender);
    if (m == g->members.cend()) {
        return QVariantMap{{"code", "not_member"}, {"message", QStringLiteral("你不在该群聊中")}};
    }
    // Mute-all binds plain members only; admins and the owner may still write. The personal mute
    // below is tested for every role, so a muted admin is stopped even when mute-all is off.
    if (g->muteAll && m->role == 0) {
        return QVariantMap{{"code", "group_muted"}, {"message", QStringLiteral("全员禁言中")}};
    }
    if (m->muted) {
        return QVariantMap{{"code", "member_muted"}, {"message", QStringLiteral("你已被禁言")}};
    }
    return std::nullopt;
}

// True means that the command belonged to the hub, even if it was refused; the sender has then had
// an error event.
bool GroupHub::handle(qint64 me, const QVariantMap& c) {
    if (!dispatch(me, c)) return false;
    // The group as the command left it is kept (a refused command left it
    // as it was); the two reads change nothing.
    const QString type = c.value("type").toString();
    const QString conv = c.value("conversationId").toString();
    // After group_disband this call finds no group, and saveGroup then removes the stored one.
    // Commands without a conversationId, such as create_group, have to save on their own path.
    if (!conv.isEmpty() && type != QLatin1String("get_group_members") && type != QLatin1String("get_join_requests")) {
        saveGroup(conv);
    }
    return true;
}

// The order of the branches matters. Creation, join decisions and search come first because they
// do not take their group from conversationId, and group_apply_join comes before the membership
// test because an applicant is not yet a member. Everything after that test may rely on g being
// set and on the sender being in it.
bool GroupHub::dispatch(qint64 me, const QVariantMap& c) {
    const QString type = c.value("type").toString();
    const bool ours = type.startsWith(QLatin1String("group_")) || type == QLatin1String("create_group") ||
                      type == QLatin1String("get_group_members") || type == QLatin1String("get_join_requests") ||
                      type == QLatin1String("search_groups");
    if (!ours) return false;
    if (type == QLatin1String("create_group")) {
        onCreate(me, c);
        return true;
    }
    if (type == QLatin1String("group_approve_join") || type == QLatin1String("group_reject_join")) {
        onJoinDecision(me, type, c);
        return true;
    }
    if (type == QLatin1String("search_groups")) {
        const QString keyword = c.value("keyword").toString().trimmed();
        QVariantList found;
        for (const Group& g : groups().all()) {
            // An empty keyword finds nothing; without this test it would match every searchable
            // group, since every name contains the empty text.
            if (g.searchable && !keyword.isEmpty() && g.name.contains(keyword, Qt::CaseInsensitive)) {
                found.append(previewOf(g.id));
            }
        }
        realtime_.pushEvent(me, {{"type", "search_groups_response"}, {"data", found}});
        return true;
    }
    const QString conv = c.value("conversationId").toString();
    Group* g = mutableGroup(conv);
    if (type == QLatin1String("group_apply_join")) {
        if (const auto refusal = applyToJoin(me, conv, c.value("message").toString())) {
            refuse(me, type, *refusal);
        } else {
            realtime_.pushEvent(me, {{"type", "group_apply_join_success"}, {"conversationId", conv}});
        }
        return true;
    }
    if (!g || !g->members.contains(me)) {
        refuse(me, type, QStringLiteral("你不在该群聊中"));
        return true;
    }
    if (hubManagerSettings().contains(type)) {
        onSettings(me, *g, type, c);
    } else {
        onMemberCommand(me, *g, type, c);
    }
    return true;
}

void GroupHub::onCreate(qint64 me, const QVariantMap& c) {
    const QString name = c.value("name").toString().trimmed();
    // The creator is put first because the first id becomes the owner. With creator 5 and
    // memberIds [5, 7, 7, 9] the list is [5, 7, 9], provided 7 and 9 have accounts; a maxMembers
    // of 2 is then refused.
    QList<qint64> ids{me};
    for (qint64 id : hubUserIds(c.value("memberIds"))) {
        if (id != me && accounts_.userById(id)) ids.append(id);
    }
    const int maxMembers = c.contains("maxMembers") ? c.value("maxMembers").toInt() : 5000;
    if (name.isEmpty()) {
        refuse(me, "create_group", QStringLiteral("群名称不能为空"));
        return;
    }
    // A maxMembers that is not a number reads as 0 and is refused here too; a missing one became
    // 5000 above.
    if (maxMembers <= 0 || ids.size() > maxMembers) {
        refuse(me, "create_group", QStringLiteral("群成员已满"));
        return;
    }
    const QString id = createGroup(name, ids, maxMembers);
    Group& g = *mutableGroup(id);
    g.avatarUrl = c.value("avatarUrl").toString();
    g.joinMode = c.value("joinMode").toInt();
    // createGroup has already saved the group, but before the avatar and join mode were set, so it
    // is saved a second time.
    saveGroup(id);
    realtime_.pushEvent(
        me, {{"type", "create_group_success"}, {"conversationId", id}, {"name", name}, {"avatarUrl", g.avatarUrl}});
    broadcast(g, {{"type", "group_created"},
                  {"data", QVariantMap{{"conversationId", id},
                                       {"name", name},
                                       {"avatarUrl", g.avatarUrl},
                                       {"ownerId", QString::number(me)},
                                       {"memberCount", g.members.size()},
                                       {"lastMessageTime", hubNow()},
                                       {"members", memberRecords(g)}}}});
}

void GroupHub::onSettings(qint64 me, Group& g, const QString& type, const QVariantMap& c) {
    if (g.members.value(me).role == 0) {
        refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        return;
    }
    // At most one of these lines applies, as type holds a single command. A missing value reads as
    // false or 0.
    if (type == QLatin1String("group_set_mute_all")) g.muteAll = c.value("mute").toBool();
    if (type == QLatin1String("group_set_block_links")) g.blockLinks = c.value("block").toBool();
    if (type == QLatin1String("group_set_history_visible")) g.historyVisible = c.value("value").toBool();
    if (type == QLatin1String("group_set_join_mode")) g.joinMode = c.value("mode").toInt();
    if (type == QLatin1String("group_set_add_friend_mode")) g.addFriendMode = c.value("mode").toInt();
    broadcast(g, settingsEvent(g));
}

void GroupHub::onMemberCommand(qint64 me, Group& g, const QString& type, const QVariantMap& c) {
    // operator[] would insert an empty member for an unknown id; dispatch has already made sure
    // that the sender is in the group.
    Member& self = g.members[me];
    const bool manager = self.role > 0;
    const bool owner = self.role == 2;
    const auto target = hubUserId(c.value("targetId"));
    // Gives null for a missing or unusable targetId and for someone outside the group. The
    // contains test comes first so that the lookup cannot add a member.
    auto targetMember = [&]() -> Member* {
        if (!target || !g.members.contains(*target)) return nullptr;
        return &g.members[*target];
    };
    if (type == QLatin1String("get_group_members")) {
        QVariantList muted;
        for (const Member& m : g.members) {
            if (m.muted) muted.append(QString::number(m.userId));
        }
        realtime_.pushEvent(me, {{"type", "group_members_response"},
                                 {"conversationId", g.id},
                                 {"data", memberRecords(g)},
                                 {"muteAll", g.muteAll},
                                 {"blockLinks", g.blockLinks},
                                 {"mutedMembers", muted}});
    } else if (type == QLatin1String("get_join_requests")) {
        // refuse returns nothing, so "return refuse(...)" sends the error and leaves in one
        // statement. These checks stand before the first change in each branch, which is what
        // keeps a refused command without effect.
        if (!manager) return refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        QVariantList list;
        for (const JoinRequest& r : requests_) {
            if (r.conversationId == g.id && r.status == QLatin1String("pending")) list.append(requestRecord(r));
        }
        realtime_.pushEvent(me, {{"type", "join_requests_response"}, {"conversationId", g.id}, {"data", list}});
    } else if (type == QLatin1String("group_update")) {
        if (!manager) return refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        QVariantMap data{{"conversationId", g.id}};
        if (c.contains("name")) {
            const QString name = c.value("name").toString().trimmed();
            // Tested before either field is written, so an empty name also leaves the avatar
            // unchanged.
            if (name.isEmpty()) return refuse(me, type, QStringLiteral("群名称不能为空"));
            g.name = name;
            data.insert("name", name);
            syncMembership(g);
        }
        if (c.contains("avatarUrl")) {
            g.avatarUrl = c.value("avatarUrl").toString();
            data.insert("avatarUrl", g.avatarUrl);
        }
        // Holds just the fields the command carried, so clients should take a missing key as
        // unchanged.
        broadcast(g, {{"type", "group_info_updated"}, {"data", data}});
    } else if (type == QLatin1String("group_update_my_nickname")) {
        self.nickname = c.value("nickname").toString();
        broadcast(
            g,
            {{"type", "group_member_info_updated"},
             {"data",
              QVariantMap{{"conversationId", g.id}, {"userId", QString::number(me)}, {"myNickname", self.nickname}}}});
    } else if (type == QLatin1String("group_update_remark")) {
        self.remark = c.value("remark").toString();
        realtime_.pushEvent(
            me, {{"type", "group_update_remark_success"}, {"conversationId", g.id}, {"remark", c.value("remark")}});
    } else if (type == QLatin1String("group_save_to_contacts")) {
        self.savedToContacts = c.value("save").toBool();
        realtime_.pushEvent(
            me, {{"type", "group_save_to_contacts_success"}, {"conversationId", g.id}, {"save", self.savedToContacts}});
    } else if (type == QLatin1String("group_set_announcement")) {
        if (!manager) return refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        const QString content = c.value("content").toString();
        if (content.trimmed().isEmpty()) return refuse(me, type, QStringLiteral("公告内容不能为空"));
        const auto user = accounts_.userById(me);
        // The counter is shared by all groups of the hub, so announcement ids do not start again
        // in each group.
        g.announcements.prepend(QVariantMap{{"id", QStringLiteral("ann_%1").arg(nextAnnouncement_++)},
                                            {"content", content},
                                            {"publisherId", QString::number(me)},
                                            {"publisherName", user ? user->displayName : QString()},
                                            {"publisherAvatar", user ? user->avatarUrl : QString()},
                                            {"publishedAt", hubNow()}});
        broadcast(g, {{"type", "group_announcement_updated"},
                      {"data", QVariantMap{{"conversationId", g.id}, {"announcement", announcementText(g)}}}});
    } else if (type == QLatin1String("group_delete_announcement")) {
        if (!manager) return refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        const QString id = c.value("announcementId").toString();
        const qsizetype before = g.announcements.size();
        g.announcements.removeIf([&](const QVariant& a) { return a.toMap().value("id").toString() == id; });
        if (g.announcements.size() == before) return refuse(me, type, QStringLiteral("公告不存在"));
        broadcast(g, {{"type", "group_announcement_updated"},
                      {"data", QVariantMap{{"conversationId", g.id}, {"announcement", announcementText(g)}}}});
    } else if (type == QLatin1String("group_invite")) {
        // Under join modes 0 and 1 any member may invite; under other modes only the owner and
        // admins.
        const bool may = g.joinMode == 0 || (g.joinMode == 1) || manager;
        if (!may) return refuse(me, type, QStringLiteral("仅管理员可邀请"));
        // The result can be ignored, because addMembers has itself sent the error if the group
        // would be over its limit.
        addMembers(g, hubUserIds(c.value("memberIds")), me, type);
    } else if (type == QLatin1String("group_transfer_owner")) {
        Member* t = targetMember();
        // The new owner is named by newOwnerId, so whatever targetMember found through targetId is
        // replaced here, with null if newOwnerId is no member.
        if (const auto id = hubUserId(c.value("newOwnerId")); id && g.members.contains(*id))
            t = &g.members[*id];
        else
            t = nullptr;
        if (!owner) return refuse(me, type, QStringLiteral("仅群主可操作"));
        if (!t || t->userId == me) return refuse(me, type, QStringLiteral("对方不在群聊中"));
        // The old owner drops to plain member, not admin, and the next line raises the other, so
        // the group keeps one owner.
        self.role = 0;
        t->role = 2;
        broadcast(g, {{"type", "group_transfer_owner_success"},
                      {"data", QVariantMap{{"conversationId", g.id}, {"newOwnerId", QString::number(t->userId)}}}});
    } else if (type == QLatin1String("group_set_admin")) {
        Member* t = targetMember();
        if (!owner) return refuse(me, type, QStringLiteral("仅群主可操作"));
        // The owner is ruled out as a target, since writing 1 or 0 here would leave the group
        // without one.
        if (!t || t->role == 2) return refuse(me, type, QStringLiteral("对方不在群聊中"));
        t->role = c.value("isAdmin").toBool() ? 1 : 0;
        realtime_.pushEvent(me, {{"type", "group_set_admin_success"}, {"conversationId", g.id}});
    } else if (type == QLatin1String("group_mute_member")) {
        Member* t = targetMember();
        if (!manager) return refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        // The target must rank strictly lower: an admin may mute a member (0 < 1) but not another
        // admin (1 >= 1), and nobody can mute themselves. group_kick uses the same rule.
        if (!t || t->role >= self.role) return refuse(me, type, QStringLiteral("无权操作该成员"));
        t->muted = c.value("mute").toBool();
        realtime_.pushEvent(me, {{"type", "group_mute_member_success"}, {"conversationId", g.id}});
        broadcast(g, settingsEvent(g));
    } else if (type == QLatin1String("group_kick")) {
        Member* t = targetMember();
        if (!manager) return refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        if (!t || t->role >= self.role) return refuse(me, type, QStringLiteral("无权操作该成员"));
        // The removal leaves t pointing at an entry that is gone, so it must not be used after
        // this call.
        removeMember(g, t->userId);
        realtime_.pushEvent(me, {{"type", "group_kick_success"}, {"conversationId", g.id}});
    } else if (type == QLatin1String("group_kick_inactive")) {
        if (!manager) return refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        // Copied before the loop, so the comparison does not read through self while entries are
        // being removed. Ids that are not members or do not rank lower are skipped without an
        // error.
        const int myRole = self.role;
        for (qint64 id : hubUserIds(c.value("userIds"))) {
            if (g.members.contains(id) && g.members.value(id).role < myRole) removeMember(g, id);
        }
        realtime_.pushEvent(me, {{"type", "group_kick_inactive_success"}, {"conversationId", g.id}});
    } else if (type == QLatin1String("group_quit")) {
        // An owner who left would leave the group without one, so ownership must be transferred or
        // the group disbanded first.
        if (owner) return refuse(me, type, QStringLiteral("群主不能退出群聊，请先转让或解散"));
        realtime_.pushEvent(me, {{"type", "group_quit_success"}, {"conversationId", g.id}});
        // Removed before the broadcast, the reverse of removeMember: the one who quits has had
        // group_quit_success, and the departure goes to those who remain.
        g.members.remove(me);
        syncMembership(g);
        broadcast(g, {{"type", "group_member_left"},
                      {"data", QVariantMap{{"conversationId", g.id}, {"userId", QString::number(me)}}}});
    } else if (type == QLatin1String("group_disband")) {
        if (!owner) return refuse(me, type, QStringLiteral("仅群主可操作"));
        // A copy is needed, because dissolve takes its id by reference and still uses it after the
        // record holding g.id has been removed.
        const QString id = g.id;
        const QList<qint64> others = g.members.keys();
        realtime_.pushEvent(me, {{"type", "group_disband_success"}, {"conversationId", id}});
        for (qint64 other : others) {
            if (other != me) realtime_.pushEvent(other, {{"type", "group_disbanded"}, {"conversationId", id}});
        }
        dissolve(id);  // g dangles from here on
    } else {
        refuse(me, type, QStringLiteral("未知的群命令"));
    }
}

void GroupHub::onJoinDecision(qint64 me, const QString& type, const QVariantMap& c) {
    const auto it = requests_.find(c.value("requestId").toString());
    // The group comes from the stored request, not from the command, so a manager cannot decide a
    // request under the name of another group.
    Group* g = it == requests_.end() ? nullptr : mutableGroup(it->conversationId);
    if (!g || it->status != QLatin1String("pending")) {
        refuse(me, type, QStringLiteral("申请不存在或已处理"));
        return;
    }
    // The sender has not passed the membership test of dispatch. For an outsider value() gives a
    // default member, so this check also relies on role being 0 by default.
    if (g->members.value(me).role == 0) {
        refuse(me, type, QStringLiteral("仅群主和管理员可操作"));
        return;
    }
    const bool approve = type == QLatin1String("group_approve_join");
    if (approve) {
        // If the group is full, addMembers has told the manager, and the request stays pending so
        // that it can be approved later.
        if (!addMembers(*g, {it->applicantId}, me, type)) return;
        it->status = QStringLiteral("approved");
        // The command is found by its requestId and need not carry a conversationId, so handle
        // cannot be relied on to save the new member.
        saveGroup(g->id);
        realtime_.pushEvent(it->applicantId, {{"type", "group_join_approved"},
                                              {"data", QVariantMap{{"conversationId", g->id},
                                                                   {"groupName", g->name},
                                                                   {"groupAvatar", g->avatarUrl},
                                                                   {"ownerId", QString::number(g->ownerId())},
                                                                   {"memberCount", g->members.size()}}}});
    } else {
        // The applicant is sent no event on a rejection; the changed status is just stored.
        it->status = QStringLiteral("rejected");
    }
    saveRequest(*it);
    realtime_.pushEvent(me, {{"type", approve ? "group_approve_join_success" : "group_reject_join_success"}});
    // Sent after the status has changed, so the decided request is no longer counted: with three
    // waiting, the managers now see 2.
    toManagers(*g, {{"type", "group_join_request_count_updated"},
                    {"data", QVariantMap{{"conversationId", g->id}, {"pendingCount", pendingCount(g->id)}}}});
}

}  // namespace qv::server
