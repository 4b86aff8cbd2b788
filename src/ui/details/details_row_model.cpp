/*
 * Serves a list of maps as a list model and turns each new list into row signals by comparing it
 * with the old one from the top. A role number is a position in roles_ plus a fixed base, which
 * data() and roleNames() must share.
 */
#include "ui/details/details_row_model.h"

namespace qv::ui {

namespace {
const QString kKey = QStringLiteral("key");
}

DetailsRowModel::DetailsRowModel(QByteArrayList roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {
    if (!roles_.contains("key")) roles_.prepend("key");
}

int DetailsRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DetailsRowModel::data(const QModelIndex& index, int role) const {
    const int at = role - (Qt::UserRole + 1);
    if (!index.isValid() || index.row() >= rows_.size() || at < 0 || at >= roles_.size()) return {};
    return rows_.at(index.row()).value(QString::fromLatin1(roles_.at(at)));
}

QHash<int, QByteArray> DetailsRowModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + 1 + i, roles_.at(i));
    return names;
}

void DetailsRowModel::setRows(const QList<QVariantMap>& rows) {
    const int before = count();
    qsizetype same = 0;
    // Stops at the first differing key. Going from a, b, c to a, x, c keeps only a: b and c are
    // removed, then x and c inserted, although c is in both.
    while (same < rows_.size() && same < rows.size() && rows_.at(same).value(kKey) == rows.at(same).value(kKey)) {
        if (rows_.at(same) != rows.at(same)) {
            rows_[same] = rows.at(same);
            const QModelIndex changed = index(int(same));
            Q_EMIT dataChanged(changed, changed);
        }
        ++same;
    }
    if (same < rows_.size()) {
        beginRemoveRows({}, int(same), int(rows_.size() - 1));
        rows_.resize(same);
        endRemoveRows();
    }
    if (same < rows.size()) {
        beginInsertRows({}, int(same), int(rows.size() - 1));
        rows_.append(rows.mid(same));
        endInsertRows();
    }
    // Sent after the row signals, and only when the total differs, so swapping one row for another
    // leaves it silent.
    if (count() != before) Q_EMIT countChanged();
}

QVariantMap DetailsRowModel::get(int row) const {
    return row >= 0 && row < rows_.size() ? rows_.at(row) : QVariantMap();
}

}  // namespace qv::ui
