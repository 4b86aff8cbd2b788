#pragma once

#include <QAbstractListModel>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// The rows of the mention picker above a group chat's input: "所有人"
// first for an owner or admin (while the query fits it), then the members
// whose name contains the query, in the members' order, never the user.
//
// Inputs (the chat page's controller supplies them):
//   members        a list of member maps (kept in its order), or a map
//                  user id -> member map (taken in key order); a member is
//                  read as userId|user_id, myNickname|displayName|
//                  display_name and avatarUrl|avatar_url
//   myUserId       the signed-in user ("" when unknown)
//   query          the text typed after "@", already lower-cased
//   canMentionAll  the user owns or administers the group
// Roles: userId ("all" for everybody), name, avatarUrl, isAll.
// isEmpty: no row at all; the picker then takes no room.
class MentionPickerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant members READ members WRITE setMembers NOTIFY inputsChanged)
    Q_PROPERTY(QString myUserId READ myUserId WRITE setMyUserId NOTIFY inputsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY inputsChanged)
    Q_PROPERTY(bool canMentionAll READ canMentionAll WRITE setCanMentionAll NOTIFY inputsChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY rowsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rowsChanged)

public:
    enum Roles { UserIdRole = Qt::UserRole + 1, NameRole, AvatarUrlRole, IsAllRole };
    static constexpr const char16_t* kAllName = u"所有人";

    explicit MentionPickerModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariant members() const { return members_; }
    void setMembers(const QVariant& members);
    QString myUserId() const { return myUserId_; }
    void setMyUserId(const QString& id);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    bool canMentionAll() const { return canMentionAll_; }
    void setCanMentionAll(bool can);
    bool isEmpty() const { return rows_.isEmpty(); }

    // The row's {userId, name} as the picker hands them to the input.
    Q_INVOKABLE QVariantMap rowAt(int index) const;

Q_SIGNALS:
    void inputsChanged();
    void rowsChanged();

private:
    struct Row {
        QString userId;
        QString name;
        QString avatarUrl;
        bool isAll = false;
    };
    void rebuild();

    QVariant members_;
    QString myUserId_;
    QString query_;
    bool canMentionAll_ = false;
    QList<Row> rows_;
};

}  // namespace qv::ui
