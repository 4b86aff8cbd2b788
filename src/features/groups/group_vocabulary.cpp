/*
 * Reads group and member records whose keys may be camelCase or snake_case and whose values may
 * differ in type, and derives labels and rights from them. The small readers at the top settle
 * what counts as absent, as a number or as true, and the field functions differ mainly in their
 * keys and defaults. Rights are computed once from role, owner and admin ids, then passed to the
 * visibility tests.
 */
#include "features/groups/group_vocabulary.h"

#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

// An integer as sent: numbers (integer part) and numeric texts; anything
// else is absent.
std::optional<qint64> vocabInt(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    bool ok = false;
    // Going through double lets a text such as "2.7" read as 2. Whole numbers beyond 2^53 can lose
    // their last digits this way.
    const double d = v.toDouble(&ok);
    // QVariant turns true into 1.0, so without the type test a bool would pass as a number.
    if (!ok || v.typeId() == QMetaType::Bool) return std::nullopt;
    return static_cast<qint64>(d);
}

QVariant vocabFirst(const QVariantMap& c, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const auto it = c.constFind(QLatin1String(k));
        // A key that is present but null is skipped, so the next spelling can still answer.
        if (it != c.cend() && it->isValid() && !it->isNull()) return *it;
    }
    return {};
}

QString vocabText(const QVariantMap& c, std::initializer_list<const char*> keys, const QString& fallback = {}) {
    const QVariant v = vocabFirst(c, keys);
    // The fallback stands in for an absent or null value only; a text sent empty does not trigger
    // it.
    return v.isValid() ? toStringOrEmpty(v) : fallback;
}

bool vocabTrue(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }
// Accepts true, 1 and "1"; 2 is not true here.
bool vocabOne(const QVariant& v) { return vocabTrue(v) || vocabInt(v).value_or(0) == 1; }

QStringList vocabIdList(const QVariant& v) {
    QStringList out;
    // A single text is not treated as a list of one: it gives no ids.
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList) return out;
    for (const QVariant& e : v.toList()) {
        const QString s = toStringOrEmpty(e);
        if (!s.isEmpty()) out.append(s);
    }
    return out;
}

}  // namespace

QString joinModeLabel(const QVariant& mode) {
    switch (vocabInt(mode).value_or(0)) {
        case 1:
            return QStringLiteral("成员拉人");
        case 2:
            return QStringLiteral("仅管理员");
        default:
            return QStringLiteral("不限制");
    }
}

QString addFriendModeLabel(const QVariant& mode) {
    switch (vocabInt(mode).value_or(0)) {
        case 1:
            return QStringLiteral("仅群主");
        case 2:
            return QStringLiteral("仅管理员");
        default:
            return QStringLiteral("所有人");
    }
}

// The place in the list equals the mode number used by joinModeLabel(), so the order must not
// change. The same holds for addFriendModeOptions() and addFriendModeLabel().
QStringList joinModeOptions() {
    return {QStringLiteral("不限制 — 任何人可直接加入"), QStringLiteral("成员拉人 — 群成员可邀请"),
            QStringLiteral("仅管理员 — 仅管理员可邀请")};
}

QStringList addFriendModeOptions() {
    return {QStringLiteral("所有人 — 任何人可通过群添加好友"), QStringLiteral("仅群主 — 仅群主可添加"),
            QStringLiteral("仅管理员 — 仅管理员及群主可添加")};
}

QString roleLabel(int role) {
    if (role == 2) return QStringLiteral("群主");
    if (role == 1) return QStringLiteral("管理员");
    return {};
}

namespace group_fields {

QString id(const QVariantMap& c) { return vocabText(c, {"id"}); }
QString name(const QVariantMap& c) { return vocabText(c, {"groupName", "name", "group_name"}, QStringLiteral("群聊")); }
QString avatar(const QVariantMap& c) { return vocabText(c, {"groupAvatar", "avatarUrl", "group_avatar"}); }
QString remark(const QVariantMap& c) { return vocabText(c, {"groupRemark", "group_remark"}); }
QString myNickname(const QVariantMap& c) { return vocabText(c, {"myNickname", "my_nickname"}); }
int memberCount(const QVariantMap& c) {
    return static_cast<int>(vocabInt(vocabFirst(c, {"memberCount", "member_count"})).value_or(0));
}
QString ownerId(const QVariantMap& c) { return vocabText(c, {"ownerId", "owner_id"}); }
QStringList adminIds(const QVariantMap& c) { return vocabIdList(c.value(QStringLiteral("adminIds"))); }
bool muteAll(const QVariantMap& c) {
    // The camelCase key counts only as a real bool, the snake_case one only as the number 1. An
    // absent number compares unequal to 1.
    return vocabTrue(c.value(QStringLiteral("muteAll"))) || vocabInt(c.value(QStringLiteral("mute_all"))) == 1;
}
bool blockLinks(const QVariantMap& c) {
    return vocabTrue(c.value(QStringLiteral("blockLinks"))) || vocabInt(c.value(QStringLiteral("block_links"))) == 1;
}
bool historyVisible(const QVariantMap& c) {
    const QVariant v = vocabFirst(c, {"historyVisible", "history_visible"});
    // History is visible unless a value clearly says otherwise: false, 0 or "0" hide it, while an
    // absent or unreadable value does not.
    if (!v.isValid()) return true;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return vocabInt(v).value_or(1) != 0;
}
int joinMode(const QVariantMap& c) {
    return static_cast<int>(vocabInt(vocabFirst(c, {"joinMode", "join_mode"})).value_or(0));
}
int addFriendMode(const QVariantMap& c) {
    // Absent means 1, which canSeeMemberList() reads as owner only.
    return static_cast<int>(vocabInt(vocabFirst(c, {"addFriendMode", "add_friend_mode"})).value_or(1));
}
bool savedToContacts(const QVariantMap& c) {
    // One positive key is enough; a false under another key does not cancel it.
    return vocabTrue(c.value(QStringLiteral("savedToContacts"))) ||
           vocabOne(c.value(QStringLiteral("saved_to_contacts"))) || vocabTrue(c.value(QStringLiteral("isSaved"))) ||
           vocabOne(c.value(QStringLiteral("is_saved")));
}
bool conversationMuted(const QVariantMap& c) { return vocabOne(c.value(QStringLiteral("muted"))); }
QString announcement(const QVariantMap& c) { return vocabText(c, {"announcement"}); }
bool announcementRead(const QVariantMap& c) { return vocabTrue(c.value(QStringLiteral("announcementRead"))); }
QStringList mutedMembers(const QVariantMap& c) { return vocabIdList(c.value(QStringLiteral("mutedMembers"))); }

void setFlag(QVariantMap& c, const QString& camel, const QString& snake, bool value) {
    // Both spellings are written, each in the type its reader expects. Were only muteAll set to
    // false, an old mute_all of 1 would still make muteAll() answer true.
    c.insert(camel, value);
    c.insert(snake, value ? 1 : 0);
}

void setValue(QVariantMap& c, const QString& camel, const QString& snake, const QVariant& value) {
    c.insert(camel, value);
    c.insert(snake, value);
}

}  // namespace group_fields

GroupRights groupRightsFor(const QString& myId, std::optional<int> myRole, const QString& ownerId,
                           const QStringList& adminIds) {
    GroupRights r;
    // Without this guard an unknown viewer with an empty id would equal an empty ownerId and be
    // taken for the owner.
    const bool known = !myId.isEmpty();
    r.owner = myRole.value_or(0) == 2 || (known && myId == ownerId);
    // An owner is always a manager too, so callers that need at least admin rights test this one
    // flag.
    r.manager = r.owner || myRole.value_or(0) > 0 || (known && adminIds.contains(myId));
    return r;
}

bool canSeeMemberList(int addFriendMode, const GroupRights& rights, bool onInfoPage) {
    switch (addFriendMode) {
        case 0:
            return true;
        case 1:
            return rights.owner;
        case 2:
            return rights.manager;
        default:
            // An unlisted mode hides the member list on the info page and shows it elsewhere.
            return !onInfoPage;
    }
}

bool canSeeGroupQr(int joinMode, const GroupRights& rights) { return joinMode != 2 || rights.manager; }

QString memberDisplayName(const QVariantMap& m) {
    const QString nick = vocabText(m, {"myNickname", "my_nickname"});
    // A nickname sent as empty text must also give way to the display name, which the fallback of
    // vocabText() would not do.
    if (!nick.isEmpty()) return nick;
    return vocabText(m, {"displayName", "display_name"});
}

QString memberUserId(const QVariantMap& m) { return vocabText(m, {"userId", "user_id"}); }
int memberRole(const QVariantMap& m) { return static_cast<int>(vocabInt(vocabFirst(m, {"role"})).value_or(0)); }
qint64 memberLastActiveAt(const QVariantMap& m) {
    // A member with no recorded activity gets 0, which lies before a present-day cut-off and so
    // counts as inactive.
    return vocabInt(vocabFirst(m, {"lastActiveAt", "last_active_at"})).value_or(0);
}

}  // namespace qv
