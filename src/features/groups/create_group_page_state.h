#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "core/base/clock.h"
#include "im/api/chat_transport.h"

namespace qv {

class GroupChannel;

// The create-group page: a name, a join mode and friends ticked in order.
// One create_group is in flight at a time: further presses send nothing
// until the server's create_group_success or its refusal (said with the
// server's words) arrives, or the wait times out,
// so impatient presses cannot found the same group twice. Nothing is sent,
// and failure is said, while the connection is down.
class CreateGroupPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    Q_PROPERTY(int joinMode READ joinMode WRITE setJoinMode NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY changed)
    // [{userId, name, avatar, selected}]
    Q_PROPERTY(QVariantList visibleFriends READ visibleFriends NOTIFY changed)
    Q_PROPERTY(QString createLabel READ createLabel NOTIFY changed)
    Q_PROPERTY(QString listLabel READ listLabel NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)

public:
    static constexpr int kMaxNameLength = 20;
    static constexpr qint64 kCreateTimeoutMs = 15000;

    // Creates through groups, over transport, whose message stream carries
    // the refusals. Without a transport (none: NoChatTransport) nothing can
    // be created: the connection reads as down.
    CreateGroupPageState(std::shared_ptr<GroupChannel> groups, std::shared_ptr<ChatTransport> transport,
                         QObject* parent = nullptr);

    void setFriends(const QVariantList& friends);
    QString groupName() const { return groupName_; }
    void setGroupName(const QString& name);
    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& text);
    int joinMode() const { return joinMode_; }
    void setJoinMode(int mode);
    QStringList selectedIds() const { return selected_; }
    QVariantList visibleFriends() const;
    QString createLabel() const { return QStringLiteral("创建 (%1)").arg(selected_.size()); }
    QString listLabel() const { return QStringLiteral("选择成员 (%1)").arg(visibleFriends().size()); }
    bool creating() const { return creating_; }

    void start();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggle(const QString& memberId);
    Q_INVOKABLE void submit();

    void onGroupEvent(const QVariantMap& event);
    // An "error" event of the connection; only a refusal of create_group
    // concerns the page.
    void onServerError(const QVariantMap& event);

Q_SIGNALS:
    void changed();
    // kind: "warning", "error" or "success".
    void toast(const QString& kind, const QString& text);
    // {"id", "type": 1, "name", "avatar"}; the id may be empty (the view
    // then only closes).
    void groupCreated(const QVariantMap& chatArgs);

private:
    std::shared_ptr<ChatTransport> transport_;
    QVariantList friends_;
    QString groupName_;
    QString searchQuery_;
    int joinMode_ = 0;
    QStringList selected_;
    bool open_ = false;
    bool creating_ = false;
    Timer timeout_;
    QMetaObject::Connection subscription_;
    std::shared_ptr<GroupChannel> groups_;
    QMetaObject::Connection errors_;
};

}  // namespace qv
