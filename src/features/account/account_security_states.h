#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "features/account/account_server.h"
#include "features/account/account_shell.h"

namespace qv {

class AccountLifecycle;

// The change-password page's state: three inputs (at most 64 characters
// each), the checks in their order, the request. The current login stays
// valid: a success asks the view for its dialog (succeeded) and then the
// page closes; of the local records only the passwords the login picker
// saved for the account change, to the new one.
class ChangePasswordPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString oldPassword READ oldPassword WRITE setOldPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY inputsChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(QString submitError READ submitError NOTIFY stateChanged)

public:
    static constexpr int kMaxLength = 64;

    // The change goes to server.
    explicit ChangePasswordPageState(std::shared_ptr<AccountServer> server, QObject* parent = nullptr);

    QString oldPassword() const { return old_; }
    void setOldPassword(const QString& text);
    QString newPassword() const { return new_; }
    void setNewPassword(const QString& text);
    QString confirmPassword() const { return confirm_; }
    void setConfirmPassword(const QString& text);
    bool isSubmitting() const { return isSubmitting_; }
    QString submitError() const { return submitError_.value_or(QString()); }

    // The first failing check's text, or nothing; texts as typed.
    std::optional<QString> validate() const;
    Q_INVOKABLE void trigger();
    QCoro::Task<void> submit();

Q_SIGNALS:
    void inputsChanged();
    void stateChanged();
    // The password was changed: the view shows "修改成功" and then closes
    // the page through closeDetailPage.
    void succeeded();

private:
    std::shared_ptr<AccountServer> server_;
    QString old_;
    QString new_;
    QString confirm_;
    bool isSubmitting_ = false;
    std::optional<QString> submitError_;
    LifeGuard guard_;
};

// The account-deletion dialog's state: the password (trimmed, at most 64
// characters), the request and, after a success, the sign-out on this
// device that leaves the login page as the only page.
class DeleteAccountDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(QString submitError READ submitError NOTIFY stateChanged)

public:
    // The deletion goes to server; once it is done, signOut ends the
    // session and leaves the login page.
    DeleteAccountDialogState(std::shared_ptr<AccountServer> server, std::shared_ptr<AccountSignOut> signOut,
                             QObject* parent = nullptr);

    QString password() const { return password_; }
    void setPassword(const QString& text);
    bool isSubmitting() const { return isSubmitting_; }
    QString submitError() const { return submitError_.value_or(QString()); }

    Q_INVOKABLE void trigger();
    QCoro::Task<void> submit();

Q_SIGNALS:
    void stateChanged();
    // The account is gone: the dialog closes (the sign-out follows).
    void closeRequested();

private:
    std::shared_ptr<AccountServer> server_;
    std::shared_ptr<AccountSignOut> signOut_;
    QString password_;
    bool isSubmitting_ = false;
    std::optional<QString> submitError_;
    LifeGuard guard_;
};

// After a deletion: this process's active-session record of the account
// goes, the session of lifecycle ends (keeping the lifecycle's own record
// alone) and the login page of shell becomes the only page. Failures are
// only logged.
QCoro::Task<void> signOutAfterAccountDeletion(std::shared_ptr<AccountLifecycle> lifecycle,
                                              std::shared_ptr<AccountShell> shell);

// The sign-out above, to the login page of shell.
class ShellAccountSignOut final : public AccountSignOut {
public:
    ShellAccountSignOut(std::shared_ptr<AccountLifecycle> lifecycle, std::shared_ptr<AccountShell> shell);
    QCoro::Task<void> signOutAfterDeletion() override;

private:
    std::shared_ptr<AccountLifecycle> lifecycle_;
    std::shared_ptr<AccountShell> shell_;
};

}  // namespace qv
