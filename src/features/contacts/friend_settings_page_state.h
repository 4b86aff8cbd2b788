#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/conversation_store.h"

namespace qv {

class ApiClient;

// "好友设置" of one friend: the remark (the local conversation's peer
// remark, sent on to the server), the two moments privacy switches, block
// and unblock, and delete (the chat history stays). The switches show the
// user's choice at once; their saves run one at a time in the order made,
// the newest choice is what the server ends with, and a choice the server
// refused goes back to what it last accepted. Answers that arrive after
// the page closed are dropped.
class FriendSettingsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString remark READ remark NOTIFY changed)
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    // The block row as the blocked state has it: "拉黑好友" or "解除拉黑",
    // each with the line under it.
    Q_PROPERTY(QString blockRowTitle READ blockRowTitle NOTIFY changed)
    Q_PROPERTY(QString blockRowSubtitle READ blockRowSubtitle NOTIFY changed)
    Q_PROPERTY(bool hideMyMoments READ hideMyMoments NOTIFY changed)
    Q_PROPERTY(bool hideHisMoments READ hideHisMoments NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    static constexpr int kRemarkMax = 20;

    // args: {userId, name, avatar, username}. The remark is kept on the
    // conversation through conversations.
    explicit FriendSettingsPageState(QObject* parent = nullptr, ApiClient* api = nullptr,
                                     ConversationAccess conversations = {});

    Q_INVOKABLE void start(const QVariantMap& args);
    QCoro::Task<void> loadMomentsPrivacy();
    QCoro::Task<void> loadBlockState();
    QCoro::Task<void> loadPeerConversation();

    Q_INVOKABLE void setRemark(const QString& text);
    QCoro::Task<void> saveRemark(QString text);
    Q_INVOKABLE void setHideMyMoments(bool on) { choosePrivacy(on, hideHisMoments_); }
    Q_INVOKABLE void setHideHisMoments(bool on) { choosePrivacy(hideMyMoments_, on); }
    Q_INVOKABLE void block();
    Q_INVOKABLE void unblock();
    Q_INVOKABLE void deleteFriend();
    QCoro::Task<void> setBlocked(bool blocked);
    QCoro::Task<void> removeFriend();
    // No privacy save is running or waiting.
    bool privacyIdle() const { return !privacySaving_ && !privacyDirty_; }

    // The dialogs' texts.
    Q_INVOKABLE QString blockMessage() const;
    Q_INVOKABLE QString unblockMessage() const;
    Q_INVOKABLE QString deleteMessage() const;
    // The remark counter's colour turns red from this length on.
    Q_INVOKABLE static bool remarkCounterWarns(const QString& text) { return text.size() >= 18; }
    Q_INVOKABLE QVariantMap cardArgs() const;

    QString userId() const { return userId_; }
    QString name() const { return name_; }
    QString remark() const { return remark_; }
    bool blocked() const { return blocked_; }
    QString blockRowTitle() const { return blocked_ ? QStringLiteral("解除拉黑") : QStringLiteral("拉黑好友"); }
    QString blockRowSubtitle() const {
        return blocked_ ? QStringLiteral("解除后对方可重新发送消息") : QStringLiteral("拉黑后对方无法向你发送消息");
    }
    bool hideMyMoments() const { return hideMyMoments_; }
    bool hideHisMoments() const { return hideHisMoments_; }
    bool busy() const { return busy_; }
    std::optional<QString> conversationId() const { return conversationId_; }

Q_SIGNALS:
    void changed();
    void toastRequested(const QString& message, const QString& type);
    // The friend was deleted: the page leaves (the pane empties, or the
    // navigator pops to its first route).
    void leaveRequested();

protected:
    // Where the remark is kept; none handed (the QML element hands its
    // engine's as QML starts to build it): nowhere, and a save says so.
    ConversationAccess conversations_;

private:
    void choosePrivacy(bool hideMine, bool hideHis);
    QCoro::Task<void> drainPrivacySaves();

    ApiClient* api_;
    bool started_ = false;
    QString userId_;
    QString name_;
    QString avatar_;
    QString username_;
    QString remark_;
    bool blocked_ = false;
    bool busy_ = false;
    std::optional<QString> conversationId_;
    bool hideMyMoments_ = false;
    bool hideHisMoments_ = false;
    // What the server last accepted (or reported), where a refused choice
    // returns to.
    bool savedHideMine_ = false;
    bool savedHideHis_ = false;
    bool privacySaving_ = false;
    // A choice the user made while no save had taken it yet.
    bool privacyDirty_ = false;
};

}  // namespace qv
