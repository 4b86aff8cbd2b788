#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv {

// The "邀请成员" sheet of the group info page: the friends, those already in
// the group marked and not selectable, and the picked ids in the order they
// were picked. It lives while the sheet is open; reopening starts empty.
class GroupInviteSheetState : public QObject {
    Q_OBJECT
    // [{userId, name, avatar, inGroup, selected}] in the friends' order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)

public:
    GroupInviteSheetState(const QVariantList& friends, const QSet<QString>& memberIds, QObject* parent = nullptr);

    QVariantList rows() const;
    QStringList selectedIds() const { return selected_; }
    QString confirmLabel() const { return QStringLiteral("确定 (%1)").arg(selected_.size()); }
    bool canConfirm() const { return !selected_.isEmpty(); }

    // Members and rows without an id cannot be picked.
    Q_INVOKABLE void toggle(const QString& userId);

Q_SIGNALS:
    void changed();

private:
    QVariantList friends_;
    QSet<QString> members_;
    QStringList selected_;
};

}  // namespace qv
