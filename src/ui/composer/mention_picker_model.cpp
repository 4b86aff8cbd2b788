/*
 * Turns a member list into the rows of a mention picker. The members, the user's own id, the query
 * and the right to mention everyone are inputs, and their setters lead to rebuild, which makes all
 * rows anew. The row for everyone, if offered, comes first, and the members follow in the order
 * memberList gives.
 */
#include "ui/composer/mention_picker_model.h"

#include "ui/messages/chat_view_rules.h"

namespace qv::ui {

MentionPickerModel::MentionPickerModel(QObject* parent) : QAbstractListModel(parent) {}

int MentionPickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MentionPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const Row& row = rows_.at(index.row());
    switch (role) {
        case UserIdRole:
            return row.userId;
        case NameRole:
            return row.name;
        case AvatarUrlRole:
            return row.avatarUrl;
        case IsAllRole:
            return row.isAll;
        default:
            return {};
    }
}

QHash<int, QByteArray> MentionPickerModel::roleNames() const {
    return {{UserIdRole, "userId"}, {NameRole, "name"}, {AvatarUrlRole, "avatarUrl"}, {IsAllRole, "isAll"}};
}

void MentionPickerModel::setMembers(const QVariant& members) {
    // Not compared with the old value, unlike the other inputs: each set rebuilds the rows.
    members_ = members;
    rebuild();
}

void MentionPickerModel::setMyUserId(const QString& id) {
    if (id == myUserId_) return;
    myUserId_ = id;
    rebuild();
}

void MentionPickerModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    rebuild();
}

void MentionPickerModel::setCanMentionAll(bool can) {
    if (can == canMentionAll_) return;
    canMentionAll_ = can;
    rebuild();
}

QVariantMap MentionPickerModel::rowAt(int index) const {
    if (index < 0 || index >= rows_.size()) return {};
    return {{QStringLiteral("userId"), rows_.at(index).userId}, {QStringLiteral("name"), rows_.at(index).name}};
}

void MentionPickerModel::rebuild() {
    const QString all = QString::fromUtf16(kAllName);
    QList<Row> rows;
    // The query filters this row as well: it must be part of kAllName or empty.
    if (canMentionAll_ && (query_.isEmpty() || all.contains(query_))) {
        rows.append({QStringLiteral("all"), all, QString(), true});
    }
    for (const QVariant& value : memberList(members_)) {
        const QVariantMap member = value.toMap();
        const QString id = memberUserId(member);
        // The user is never offered, nor a member without an id (choosing it
        // would mention nobody).
        if (id.isEmpty() || id == myUserId_) continue;
        const QString name = memberName(member);
        // Only the name is lower-cased here, so the query has to arrive in lower case to match.
        if (!query_.isEmpty() && !name.toLower().contains(query_)) continue;
        rows.append({id, name, memberAvatarUrl(member), false});
    }
    // The new rows are complete before the reset starts, so rows_ changes only between begin and
    // end, as attached views require.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    Q_EMIT inputsChanged();
    Q_EMIT rowsChanged();
}

}  // namespace qv::ui
