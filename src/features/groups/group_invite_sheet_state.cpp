/*
 * Keeps the selection for inviting friends into a group. The friends and member ids are fixed at
 * construction; toggle() edits only the picked ids, and rows() rebuilds the view's list from all
 * three on each read.
 */
#include "features/groups/group_invite_sheet_state.h"

#include <QVariantMap>

#include "features/groups/group_friends.h"

namespace qv {

GroupInviteSheetState::GroupInviteSheetState(const QVariantList& friends, const QSet<QString>& memberIds,
                                             QObject* parent)
    : QObject(parent), friends_(friends), members_(memberIds) {}

QVariantList GroupInviteSheetState::rows() const {
    QVariantList out;
    for (const QVariant& v : friends_) {
        const QVariantMap f = v.toMap();
        const QString id = groupFriendId(f);
        out.append(QVariantMap{{"userId", id},
                               {"name", groupFriendName(f)},
                               {"avatar", groupFriendAvatar(f)},
                               {"inGroup", !id.isEmpty() && members_.contains(id)},
                               {"selected", !id.isEmpty() && selected_.contains(id)}});
    }
    return out;
}

void GroupInviteSheetState::toggle(const QString& userId) {
    if (userId.isEmpty() || members_.contains(userId)) return;
    bool known = false;
    for (const QVariant& v : friends_) known = known || groupFriendId(v.toMap()) == userId;
    if (!known) return;
    // removeOne() tells whether the id was picked. From [a, b], toggling a leaves [b]; toggling it
    // again gives [b, a], since a new pick goes to the end.
    if (!selected_.removeOne(userId)) selected_.append(userId);
    Q_EMIT changed();
}

}  // namespace qv
