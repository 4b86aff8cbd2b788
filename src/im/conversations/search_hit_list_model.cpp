/*
 * Holds the search rows as maps and exposes their entries to the view as roles. setRows edits the
 * present rows step by step into the new list and announces each step, so the view can keep the
 * items whose keys remain.
 */
#include "im/conversations/search_hit_list_model.h"

#include <QSet>

namespace qv {

namespace {

// Serves both roleNames and data, which uses the role's name as the map key. A new Role needs an
// entry here, or data answers it with an empty QVariant.
const QHash<int, QByteArray>& searchHitRoles() {
    static const QHash<int, QByteArray> roles{
        {SearchHitListModel::KeyRole, "key"},
        {SearchHitListModel::KindRole, "kind"},
        {SearchHitListModel::TitleRole, "title"},
        {SearchHitListModel::TitleMarkupRole, "titleMarkup"},
        {SearchHitListModel::SubtitleMarkupRole, "subtitleMarkup"},
        {SearchHitListModel::AvatarRole, "avatar"},
        {SearchHitListModel::AvatarLetterRole, "avatarLetter"},
        {SearchHitListModel::SenderLineRole, "senderLine"},
        {SearchHitListModel::PreviewMarkupRole, "previewMarkup"},
        {SearchHitListModel::TimeLabelRole, "timeLabel"},
    };
    return roles;
}

QString searchHitKey(const QVariantMap& row) { return row.value(QStringLiteral("key")).toString(); }

}  // namespace

int SearchHitListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SearchHitListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const auto name = searchHitRoles().value(role);
    return name.isEmpty() ? QVariant() : rows_[index.row()].value(QString::fromLatin1(name));
}

QHash<int, QByteArray> SearchHitListModel::roleNames() const { return searchHitRoles(); }

QVariantMap SearchHitListModel::get(int row) const {
    return row >= 0 && row < rows_.size() ? rows_[row] : QVariantMap();
}

// Drops unwanted keys, then fixes one position after another. From A, B, C to C, A, D: B is
// removed, C moves to the front, A already fits and D is inserted.
void SearchHitListModel::setRows(const QList<QVariantMap>& next) {
    const int before = count();
    QSet<QString> wanted;
    for (const QVariantMap& row : next) wanted.insert(searchHitKey(row));
    // Runs backwards so that a removal does not shift the rows still to be visited.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        if (!wanted.contains(searchHitKey(rows_[i]))) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
        }
    }
    for (int target = 0; target < next.size(); ++target) {
        const QString key = searchHitKey(next[target]);
        int at = -1;
        // Rows before target are already final, so the search starts at target. A row found is
        // therefore at target or below it, and moves only go up.
        for (int j = target; j < rows_.size(); ++j) {
            if (searchHitKey(rows_[j]) == key) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            beginInsertRows({}, target, target);
            rows_.insert(target, next[target]);
            endInsertRows();
            continue;
        }
        if (at != target) {
            beginMoveRows({}, at, at, {}, target);
            rows_.move(at, target);
            endMoveRows();
        }
        // Compares whole maps, so an unchanged row causes no signal.
        if (rows_[target] != next[target]) {
            rows_[target] = next[target];
            const QModelIndex i = index(target);
            Q_EMIT dataChanged(i, i);
        }
    }
    // Repeated keys leave rows past the end.
    if (rows_.size() > next.size()) {
        // From A, A to a single A, both old rows survive the removal by key and the second is cut
        // here.
        beginRemoveRows({}, static_cast<int>(next.size()), static_cast<int>(rows_.size()) - 1);
        rows_.resize(next.size());
        endRemoveRows();
    }
    if (count() != before) {
        Q_EMIT countChanged();
    }
}

}  // namespace qv
