#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

namespace qv {

// The rows of the global search's result list: section headers and hits in
// one column. Each row is a map with a stable "key" ("h:<section>",
// "c:<id>", "g:<id>", "m:<id>"); a new list is applied as removals, moves,
// insertions and changes by key, never as a reset.
//
// Roles (the map's keys): key, kind ("header", "contact", "group",
// "message"), title, titleMarkup, subtitleMarkup, avatar, avatarLetter,
// senderLine, previewMarkup, timeLabel. The markup roles are escaped
// styled text.
class SearchHitListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        TitleMarkupRole,
        SubtitleMarkupRole,
        AvatarRole,
        AvatarLetterRole,
        SenderLineRole,
        PreviewMarkupRole,
        TimeLabelRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    void setRows(const QList<QVariantMap>& rows);
    const QList<QVariantMap>& rows() const { return rows_; }
    Q_INVOKABLE QVariantMap get(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<QVariantMap> rows_;
};

}  // namespace qv
