#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "features/account/account_lifecycle.h"
#include "features/account/saved_account.h"

namespace qv {

class AccountFileStore;
class AccountServer;
class ProgramVersion;

// The login page's state: the two fields and their checks, the request and
// the completion of the session, the failure texts, the saved-account
// picker and the agreement line. The view binds to it and calls its
// operations; nothing here needs a window.
class LoginPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingPassword READ isLoadingPassword NOTIFY stateChanged)
    Q_PROPERTY(bool completing READ completing NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool agreementAccepted READ agreementAccepted WRITE setAgreementAccepted NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool submitDimmed READ submitDimmed NOTIFY stateChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword WRITE setObscurePassword NOTIFY stateChanged)
    Q_PROPERTY(QVariantList savedAccounts READ savedAccounts NOTIFY savedAccountsChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
    Q_PROPERTY(int loginAttemptId READ loginAttemptId NOTIFY stateChanged)

public:
    // The request goes to server, the picker reads and writes savedAccounts
    // (the process's SavedAccountsService in the application), the version
    // line is version's; lifecycle completes the session, after which shell
    // shows the home shell.
    LoginPageState(std::shared_ptr<AccountServer> server, std::shared_ptr<ProgramVersion> version,
                   AccountFileStore& savedAccounts, std::shared_ptr<AccountLifecycle> lifecycle,
                   std::shared_ptr<AccountShell> shell, QObject* parent = nullptr);

    QString username() const { return username_; }
    void setUsername(const QString& text);
    QString password() const { return password_; }
    void setPassword(const QString& text);
    bool isLoading() const { return isLoading_; }
    bool isLoadingPassword() const { return isLoadingPassword_; }
    bool completing() const { return completing_; }
    QString errorText() const { return errorText_.value_or(QString()); }
    bool hasError() const { return errorText_.has_value(); }
    const std::optional<QString>& error() const { return errorText_; }
    bool agreementAccepted() const { return agreementAccepted_; }
    void setAgreementAccepted(bool accepted);
    bool canSubmit() const { return canSubmit_; }
    // The button acts: not loading or completing, agreement ticked, fields filled.
    bool submitEnabled() const;
    // Drawn at half opacity: fields or agreement missing (not while loading).
    bool submitDimmed() const;
    bool obscurePassword() const { return obscurePassword_; }
    void setObscurePassword(bool obscure);
    QVariantList savedAccounts() const;
    const QList<SavedAccount>& savedAccountList() const { return savedAccounts_; }
    QString versionText() const { return versionText_; }
    int loginAttemptId() const { return loginAttemptId_; }

    // The page's start: the picker and the version line.
    Q_INVOKABLE void start();
    // The button, or the password field's "done" key; refused unless
    // submitEnabled.
    Q_INVOKABLE void trigger();
    Q_INVOKABLE void selectSavedAccount(const QString& userId);
    Q_INVOKABLE void removeSavedAccount(const QString& userId);
    Q_INVOKABLE void reloadSavedAccounts();
    Q_INVOKABLE void loadAppVersion();
    Q_INVOKABLE void toggleObscurePassword() { setObscurePassword(!obscurePassword_); }

    // The operations behind them, awaitable for tests.
    QCoro::Task<void> submit();
    QCoro::Task<void> selectSavedAccountTask(SavedAccount account);
    QCoro::Task<void> syncSavedAccounts(QVariantMap reply, QString userId, QString username);

    void updateCanSubmit();

Q_SIGNALS:
    void usernameChanged();
    void passwordChanged();
    void stateChanged();
    void savedAccountsChanged();
    void versionTextChanged();
    void focusPasswordRequested();
    void loginCompleted(const QString& userId);

private:
    void setLoading(bool loading);
    void setError(std::optional<QString> text);
    void handleFailure(const QVariantMap& reply);
    // A trigger while a login runs or its session is being completed.
    bool ignoresTrigger() const;
    // After a successful login: the account the server named is open in another instance.
    bool refuseAccountHeldElsewhere(const QVariantMap& reply);

    std::shared_ptr<AccountServer> server_;
    std::shared_ptr<ProgramVersion> version_;
    AccountFileStore& savedAccountStore_;
    std::shared_ptr<AccountLifecycle> lifecycle_;
    std::shared_ptr<AccountShell> shell_;
    QString username_;
    QString password_;
    bool isLoading_ = false;
    bool isLoadingPassword_ = false;
    bool completing_ = false;
    std::optional<QString> errorText_;
    bool agreementAccepted_ = false;
    bool canSubmit_ = false;
    bool obscurePassword_ = true;
    QList<SavedAccount> savedAccounts_;
    int loginAttemptId_ = 0;
    QString versionText_;
    LifeGuard guard_;
};

}  // namespace qv
