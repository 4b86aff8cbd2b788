#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

class ConversationStore;

// The page an invite link or a scanned group code opens: the group's
// public preview, and either the application to join or, when the group
// is already among the local conversations, the way into its chat.
class GroupInviteLandingPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantMap inviteInfo READ inviteInfo NOTIFY changed)
    Q_PROPERTY(bool isApplying READ isApplying NOTIFY changed)
    Q_PROPERTY(bool isAlreadyMember READ isAlreadyMember NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(QString inviterLine READ inviterLine NOTIFY changed)

public:
    // Whether the group is already here is read from conversations; none:
    // the no-op table (the page offers the application).
    explicit GroupInviteLandingPageState(std::shared_ptr<ConversationStore> conversations, QObject* parent = nullptr);
    ~GroupInviteLandingPageState() override;

    void start(const QString& code);
    bool isLoading() const { return isLoading_; }
    QString errorText() const { return errorText_; }
    QVariantMap inviteInfo() const { return info_; }
    bool isApplying() const { return isApplying_; }
    bool isAlreadyMember() const { return isAlreadyMember_; }
    QString existingConversationId() const { return existingConversationId_; }
    QString buttonLabel() const;
    QString inviterLine() const;

    Q_INVOKABLE void apply();
    // The chat arguments of the joined group (the view opens it in place
    // of this page).
    Q_INVOKABLE QVariantMap groupChatArgs() const;

Q_SIGNALS:
    void changed();
    void toast(const QString& kind, const QString& text);
    // The application went out: the page closes.
    void applied();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> runApply();

    std::shared_ptr<ConversationStore> conversations_;
    QString code_;
    QVariantMap info_;
    QString errorText_;
    QString existingConversationId_;
    bool isLoading_ = true;
    bool isApplying_ = false;
    bool isAlreadyMember_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
