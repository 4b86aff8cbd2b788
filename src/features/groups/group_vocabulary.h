#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qv {

// The values the group commands send and the store keeps.
enum class GroupJoinMode { unrestricted = 0, membersInvite = 1, adminsOnly = 2 };
enum class GroupAddFriendMode { everyone = 0, ownerOnly = 1, adminsOnly = 2 };
enum class GroupRole { member = 0, admin = 1, owner = 2 };

// Labels of a mode value as sent or stored; a value that is not an integer
// counts as 0, an unknown integer takes the most open label.
QString joinModeLabel(const QVariant& mode);
QString addFriendModeLabel(const QVariant& mode);
// The option lines of the mode sheets, index = value.
QStringList joinModeOptions();
QStringList addFriendModeOptions();
// "群主", "管理员", or the empty text for a plain member.
QString roleLabel(int role);

// Readers of the group fields of a conversation map: camelCase key, then
// the other spellings, then the default.
namespace group_fields {
QString id(const QVariantMap& c);
QString name(const QVariantMap& c);  // "群聊" when absent
QString avatar(const QVariantMap& c);
QString remark(const QVariantMap& c);
QString myNickname(const QVariantMap& c);
int memberCount(const QVariantMap& c);
QString ownerId(const QVariantMap& c);
QStringList adminIds(const QVariantMap& c);
bool muteAll(const QVariantMap& c);
bool blockLinks(const QVariantMap& c);
bool historyVisible(const QVariantMap& c);  // true when absent
int joinMode(const QVariantMap& c);         // 0 when absent
int addFriendMode(const QVariantMap& c);    // 1 when absent
bool savedToContacts(const QVariantMap& c);
bool conversationMuted(const QVariantMap& c);
QString announcement(const QVariantMap& c);
bool announcementRead(const QVariantMap& c);
QStringList mutedMembers(const QVariantMap& c);

// Writers: both key forms, so that every reader finds the change. Flags
// are written as a bool under the camelCase key and 1/0 under the other.
void setFlag(QVariantMap& c, const QString& camel, const QString& snake, bool value);
void setValue(QVariantMap& c, const QString& camel, const QString& snake, const QVariant& value);
}  // namespace group_fields

// What the signed-in user may do in a group.
struct GroupRights {
    bool owner = false;
    bool manager = false;
};
// myRole: from a member list naming me, when there is one.
GroupRights groupRightsFor(const QString& myId, std::optional<int> myRole, const QString& ownerId,
                           const QStringList& adminIds);
// The member list and members' profiles by add-friend mode. Off the info
// page (the members page itself) an unknown mode lets everybody in.
bool canSeeMemberList(int addFriendMode, const GroupRights& rights, bool onInfoPage);
// The QR row: hidden from plain members when only admins may invite.
bool canSeeGroupQr(int joinMode, const GroupRights& rights);

// A member's shown name: the group nickname, else the display name, else
// empty. Reads member records (camelCase) and stored rows (snake_case).
QString memberDisplayName(const QVariantMap& member);
QString memberUserId(const QVariantMap& member);
int memberRole(const QVariantMap& member);
qint64 memberLastActiveAt(const QVariantMap& member);

}  // namespace qv
