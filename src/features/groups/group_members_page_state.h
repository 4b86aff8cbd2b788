#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/groups/group_member_index.h"

namespace qv {

class GroupChannel;
class GroupStore;

// The members page of one group: every member sorted by role then pinyin,
// the search by name, pinyin and initials, the member actions by role, and
// the bulk removal of inactive members. The list is never edited in place:
// it shows what the server (or, until its first answer, the local store)
// holds, and asks the server again after an admin change or a removal.
// Set the arguments, then start(); close() (or destruction) ends every
// subscription and drops late answers.
class GroupMembersPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY argumentsChanged)
    Q_PROPERTY(bool isManager READ isManager WRITE setIsManager NOTIFY argumentsChanged)
    Q_PROPERTY(bool isOwner READ isOwner WRITE setIsOwner NOTIFY argumentsChanged)
    Q_PROPERTY(int addFriendMode READ addFriendMode WRITE setAddFriendMode NOTIFY argumentsChanged)
    Q_PROPERTY(QString myUserId READ myUserId WRITE setMyUserId NOTIFY argumentsChanged)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY changed)
    // [{userId, name, avatarUrl, role, roleLabel, isMuted, selected, hasActions}]
    Q_PROPERTY(QVariantList visibleMembers READ visibleMembers NOTIFY changed)
    Q_PROPERTY(bool inactiveMode READ inactiveMode NOTIFY changed)
    Q_PROPERTY(int months READ months NOTIFY changed)
    Q_PROPERTY(QStringList selection READ selection NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(int myRole READ myRole NOTIFY changed)
    Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)

public:
    static inline const QList<int> kMonthChoices{1, 2, 3, 6, 12};

    GroupMembersPageState(std::shared_ptr<GroupChannel> groups, std::shared_ptr<GroupStore> store,
                          QObject* parent = nullptr);

    QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& v) {
        conversationId_ = v;
        Q_EMIT argumentsChanged();
    }
    bool isManager() const { return isManager_; }
    void setIsManager(bool v) {
        isManager_ = v;
        Q_EMIT argumentsChanged();
    }
    bool isOwner() const { return isOwner_; }
    void setIsOwner(bool v) {
        isOwner_ = v;
        Q_EMIT argumentsChanged();
    }
    int addFriendMode() const { return addFriendMode_; }
    void setAddFriendMode(int v) {
        addFriendMode_ = v;
        Q_EMIT argumentsChanged();
    }
    QString myUserId() const { return myUserId_; }
    void setMyUserId(const QString& v) {
        myUserId_ = v;
        Q_EMIT argumentsChanged();
    }

    QString title() const { return QStringLiteral("群成员 (%1)").arg(index_.size()); }
    int memberCount() const { return index_.size(); }
    QVariantList visibleMembers() const { return visible_; }
    // The user ids shown, in order.
    QStringList visibleIds() const;
    bool inactiveMode() const { return inactiveMode_; }
    int months() const { return months_; }
    QStringList selection() const { return selection_; }
    QString query() const { return query_; }
    int myRole() const;
    QString removeLabel() const;
    QString emptyText() const;
    bool canAddFriend() const;

    // Local rows first (while nothing came from the server), then the
    // server's list.
    Q_INVOKABLE void start();
    Q_INVOKABLE void close();
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void enterInactiveMode();
    Q_INVOKABLE void leaveInactiveMode();
    Q_INVOKABLE void setMonths(int months);
    Q_INVOKABLE void toggleSelected(const QString& userId);
    Q_INVOKABLE void selectAllShown();
    // "确定移除 n 名成员？"; empty when nothing is selected.
    Q_INVOKABLE QString confirmRemoveText() const;
    // Sends the removal of the selection (after the confirmation).
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void openMember(const QString& userId);
    // The sheet of a row: [{action, label, destructive}]; empty when the
    // viewer may not act on the row.
    Q_INVOKABLE QVariantList memberActions(const QString& userId) const;
    // "admin", "mute" or "kick", as memberActions offered it.
    Q_INVOKABLE void runMemberAction(const QString& userId, const QString& action);

    // The group event handler (the subscription calls it).
    void onGroupEvent(const QVariantMap& event);

Q_SIGNALS:
    void argumentsChanged();
    void changed();
    void toast(const QString& text);
    void openProfile(const QString& userId, bool isFriend, const QString& conversationId);

private:
    QCoro::Task<void> loadLocal();
    void setMembers(const QVariantList& members);
    void rebuild();
    int indexOf(const QString& userId) const;

    QString conversationId_;
    bool isManager_ = false;
    bool isOwner_ = false;
    int addFriendMode_ = 1;
    QString myUserId_;

    GroupMemberIndex index_;
    QVariantList visible_;
    QList<int> visiblePositions_;
    bool inactiveMode_ = false;
    int months_ = 3;
    QStringList selection_;
    QString query_;
    bool open_ = false;
    QMetaObject::Connection subscription_;
    std::shared_ptr<GroupChannel> groups_;
    std::shared_ptr<GroupStore> store_;
};

}  // namespace qv
