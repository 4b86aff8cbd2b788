#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "features/account/account_shell.h"
#include "features/account/saved_account.h"

namespace qv {

class WsClient;

// A login reply that cannot start a session; what() is the user-facing text.
class LoginException : public std::runtime_error {
public:
    explicit LoginException(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Opens and closes the signed-in session of this instance. A plain record of
// operations, built afresh by create() on every use from the hook records
// the SDK wiring filled, so the account code never holds the socket, the
// database or the push service itself. Tests fill the slots themselves.
struct AccountLifecycle {
    std::function<std::optional<QString>(QString key)> getPreference;
    std::function<QCoro::Task<void>(QString key, QString value)> setPreference;
    std::function<QCoro::Task<void>(QStringList keys)> removePreferences;
    std::function<QCoro::Task<void>(QString token)> writeToken;
    std::function<QCoro::Task<void>(QString userId)> writeUserId;
    std::function<QCoro::Task<void>()> clearCredentials;
    std::function<void(QString token)> setHttpToken;
    std::function<void()> clearHttpToken;
    std::function<void(QString id, std::optional<QString> username)> setCrashUser;
    std::function<void()> clearCrashUser;
    std::function<QCoro::Task<void>(QString userId)> switchStoreUser;
    std::function<QCoro::Task<void>()> closeStore;
    std::function<void()> resetConnection;
    std::function<QCoro::Task<void>(QString token)> connect;
    std::function<void()> disconnect;
    std::function<bool()> isPushAvailable;
    std::function<QCoro::Task<void>()> registerPush;
    std::function<QCoro::Task<void>()> unregisterPush;
    std::function<QCoro::Task<void>(SavedAccount account)> saveAccount;
    std::function<QCoro::Task<void>(QString userId, QString password)> savePassword;
    std::function<QCoro::Task<void>(QString userId)> recordActiveSession;
    std::function<QCoro::Task<void>(QString userId)> removeActiveSession;
    std::function<void()> showHomeShell;

    // showHomeShell goes to shell.
    static AccountLifecycle create(std::shared_ptr<AccountShell> shell);

    // Turns a successful login reply into a working session and answers the
    // user id. Throws LoginException for a reply without token or user, and
    // passes on the failure of a storage, HTTP-client or database step.
    QCoro::Task<QString> completeLogin(QVariantMap reply, QString typedUsername, QString password) const;

    // Tears the session down. Every step runs even when an earlier one
    // failed, so a failed file write never leaves a token or an open
    // database behind; the failures are logged and answered (empty: clean).
    QCoro::Task<QStringList> logout(bool removeActiveSession) const;

    void startPushRegistration() const;
    QCoro::Task<void> saveLoginAccount(QVariantMap user, QString userId, QString typedUsername, QString password) const;
};

// The session keys in the preferences.
QStringList sessionPreferenceKeys();

// A fresh AccountLifecycle's logout.
QCoro::Task<QStringList> logoutAccount(bool removeActiveSession);

// The user-driven logout and account switch: the login page's active
// session removed, the logout run, the login page shown. Answers the
// failures of the steps (the login page of shell is shown regardless).
QCoro::Task<QStringList> confirmLogoutToLogin(std::shared_ptr<AccountShell> shell);

// The session teardown of a logout the server ordered, and of an account
// deletion: the login page's active session removed (the lifecycle's own
// record stays), then the logout; best effort like logout.
QCoro::Task<QStringList> forcedLogoutTeardown(QString reason);

// What the shell does with a forced-logout reason: "force_update|..." opens
// the update prompt, anything else is shown as a warning; both end on the
// login page.
void routeForcedLogoutReason(const QString& reason, AccountShell& shell);

// The user's profile fields of a "userInfo" event into the preferences.
QCoro::Task<void> persistUserInfo(QVariantMap user);
QCoro::Task<void> persistUserId(QString userId);
QCoro::Task<std::optional<QString>> loadUserIdWithLegacyMigration();

// After the server accepted a new password: the saved password of the user
// in both stores replaced, or removed where replacing fails, never left
// stale. Answers whether every store holds the new one.
bool updateSavedPasswordsAfterChange(const QString& userId, const QString& newPassword);

// AuthApi::changePassword followed by updateSavedPasswordsAfterChange for the
// signed-in user when the server accepted it.
QCoro::Task<QVariantMap> changePasswordAndUpdateSaved(QString oldPassword, QString newPassword);

// Binds the account code to a WebSocket client (the process's unless
// given): the forced-logout teardown, the "userInfo" persistence, and the
// push-token hook that clears the token at logout.
void wireAccount(WsClient* client = nullptr);

// Each forced logout of the client routed to shell (routeForcedLogoutReason),
// once per client: a second call for the same client changes nothing.
void routeForcedLogouts(std::shared_ptr<AccountShell> shell, WsClient& client);

}  // namespace qv
