#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/life_guard.h"
#include "features/account/account_server.h"
#include "features/account/auth_api.h"

namespace qv {

class RegisterConfig;

// The registration page's state: the five inputs and their checks, the one
// request, and the outcome line. It never logs in and stores nothing: after a
// success it asks the page to close (closeRequested) a second later, and the
// user signs in on the login page.
class RegisterPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY inputsChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY inputsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY inputsChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode WRITE setInviteCode NOTIFY inputsChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(bool agreementAccepted READ agreementAccepted WRITE setAgreementAccepted NOTIFY stateChanged)
    Q_PROPERTY(bool formValid READ formValid NOTIFY stateChanged)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword WRITE setObscurePassword NOTIFY stateChanged)
    Q_PROPERTY(
        bool obscureConfirmPassword READ obscureConfirmPassword WRITE setObscureConfirmPassword NOTIFY stateChanged)
    Q_PROPERTY(bool inviteCodeVisible READ inviteCodeVisible CONSTANT)
    Q_PROPERTY(bool inviteCodeRequired READ inviteCodeRequired CONSTANT)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY stateChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY stateChanged)
    Q_PROPERTY(QString confirmPasswordError READ confirmPasswordError NOTIFY stateChanged)
    Q_PROPERTY(QString inviteCodeError READ inviteCodeError NOTIFY stateChanged)
    Q_PROPERTY(QString submitError READ submitError NOTIFY stateChanged)
    Q_PROPERTY(QString successMessage READ successMessage NOTIFY stateChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)

public:
    // The request goes to server, the version line is version's; config's
    // switches (the process's RegisterConfig in the application) are read
    // once, here.
    RegisterPageState(std::shared_ptr<AccountServer> server, std::shared_ptr<ProgramVersion> version,
                      const RegisterConfig& config, QObject* parent = nullptr);

    QString username() const { return username_; }
    void setUsername(const QString& text);
    QString nickname() const { return nickname_; }
    void setNickname(const QString& text);
    QString password() const { return password_; }
    void setPassword(const QString& text);
    QString confirmPassword() const { return confirmPassword_; }
    void setConfirmPassword(const QString& text);
    QString inviteCode() const { return inviteCode_; }
    void setInviteCode(const QString& text);

    bool isSubmitting() const { return isSubmitting_; }
    bool agreementAccepted() const { return agreementAccepted_; }
    void setAgreementAccepted(bool accepted);
    bool formValid() const { return formValid_; }
    bool submitEnabled() const { return !isSubmitting_ && agreementAccepted_ && formValid_; }
    bool obscurePassword() const { return obscurePassword_; }
    void setObscurePassword(bool obscure);
    bool obscureConfirmPassword() const { return obscureConfirmPassword_; }
    void setObscureConfirmPassword(bool obscure);
    bool inviteCodeVisible() const { return inviteCodeVisible_; }
    bool inviteCodeRequired() const { return inviteCodeRequired_; }

    QString usernameError() const { return usernameError_.value_or(QString()); }
    QString passwordError() const { return passwordError_.value_or(QString()); }
    QString confirmPasswordError() const { return confirmPasswordError_.value_or(QString()); }
    QString inviteCodeError() const { return inviteCodeError_.value_or(QString()); }
    QString submitError() const { return submitError_.value_or(QString()); }
    QString successMessage() const { return successMessage_.value_or(QString()); }
    QString versionText() const { return versionText_; }

    // The version line; the page's start.
    Q_INVOKABLE void loadAppVersion();
    // The button, or "done" on the last input; refused unless submitEnabled.
    Q_INVOKABLE void trigger();
    // The confirmation's keyboard action: on to the invite code when it is
    // shown, else the same as trigger().
    Q_INVOKABLE void confirmationAction();
    Q_INVOKABLE void toggleObscurePassword() { setObscurePassword(!obscurePassword_); }
    Q_INVOKABLE void toggleObscureConfirmPassword() { setObscureConfirmPassword(!obscureConfirmPassword_); }

    // The operations behind them, awaitable for tests.
    void validate();
    QCoro::Task<void> submit();

Q_SIGNALS:
    void inputsChanged();
    void stateChanged();
    void versionTextChanged();
    void focusInviteCodeRequested();
    // The page should close (a second after a success).
    void closeRequested();

private:
    std::shared_ptr<AccountServer> server_;
    std::shared_ptr<ProgramVersion> version_;
    QString username_;
    QString nickname_;
    QString password_;
    QString confirmPassword_;
    QString inviteCode_;
    bool isSubmitting_ = false;
    bool agreementAccepted_ = false;
    bool formValid_ = false;
    bool obscurePassword_ = true;
    bool obscureConfirmPassword_ = true;
    bool inviteCodeVisible_ = true;
    bool inviteCodeRequired_ = false;
    std::optional<QString> usernameError_;
    std::optional<QString> passwordError_;
    std::optional<QString> confirmPasswordError_;
    std::optional<QString> inviteCodeError_;
    std::optional<QString> submitError_;
    std::optional<QString> successMessage_;
    QString versionText_;
    Timer closeTimer_;
    LifeGuard guard_;
};

}  // namespace qv
