#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QVariantMap>

namespace qv::ui {

// The rows of a details page's list (the gallery's headers and cell rows,
// the search's hits): one map per row with a stable "key", its other keys
// the roles named at construction. A new list keeps the rows that lead both
// lists with the same keys (changed ones are updated in place), and removes
// and inserts the rest; it is never a reset, so the rows on screen keep
// their delegates while pages are added.
class DetailsRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the details page states")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit DetailsRowModel(QByteArrayList roles, QObject* parent = nullptr);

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
    QByteArrayList roles_;
    QList<QVariantMap> rows_;
};

}  // namespace qv::ui
