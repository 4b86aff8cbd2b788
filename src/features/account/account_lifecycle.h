#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "features/account/account_book.h"
#include "features/account/account_shell.h"
#include "features/account/push_binding_service.h"
#include "features/account/saved_account.h"
#include "features/account/credential_stores.h"
#include "features/account/session_preferences.h"
#include "im/api/session_connection.h"
#include "im/api/session_store.h"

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

// Opens and closes the signed-in session of this instance over the parts
// it is built with, once, by the application's wiring; the account code
// never holds the socket, the database or the push service itself.
class AccountLifecycle {
public:
    // accounts: the lifecycle's own record of saved accounts; pickerAccounts:
    // the login page's list, whose active session a user-driven or forced
    // logout removes as well.
    AccountLifecycle(std::shared_ptr<SessionPreferences> preferences, std::shared_ptr<CredentialStores> credentials,
                     std::shared_ptr<SessionStore> store, std::shared_ptr<SessionConnection> connection,
                     std::shared_ptr<PushTokens> push, std::shared_ptr<AccountBook> accounts,
                     std::shared_ptr<AccountBook> pickerAccounts);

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

    // The login page's active session of the signed-in user removed, then
    // the logout (removeActiveSession: of the lifecycle's own record too).
    // A failed removal is one more failure; the logout runs regardless.
    QCoro::Task<QStringList> endSession(bool removeActiveSession) const;

private:
    std::shared_ptr<SessionPreferences> preferences_;
    std::shared_ptr<CredentialStores> credentials_;
    std::shared_ptr<SessionStore> store_;
    std::shared_ptr<SessionConnection> connection_;
    std::shared_ptr<PushTokens> push_;
    std::shared_ptr<AccountBook> accounts_;
    std::shared_ptr<AccountBook> pickerAccounts_;
};

// The lifecycle over the process's own records (the preferences, the
// secure storage, the HTTP client's token, crash reports, push, both files
// of saved accounts) and the given store and connection.
std::shared_ptr<AccountLifecycle> processAccountLifecycle(std::shared_ptr<SessionStore> store,
                                                          std::shared_ptr<SessionConnection> connection);

// The session keys in the preferences.
QStringList sessionPreferenceKeys();

// The user-driven logout and account switch: the login page's active
// session removed, the logout run, the login page shown. Answers the
// failures of the steps (the login page of shell is shown regardless).
QCoro::Task<QStringList> confirmLogoutToLogin(std::shared_ptr<AccountLifecycle> lifecycle,
                                              std::shared_ptr<AccountShell> shell);

// The session teardown of a logout the server ordered, and of an account
// deletion: the login page's active session removed (the lifecycle's own
// record stays), then the logout; best effort like logout.
QCoro::Task<QStringList> forcedLogoutTeardown(std::shared_ptr<AccountLifecycle> lifecycle, QString reason);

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

// Binds the account code to a WebSocket client: the forced-logout teardown
// of lifecycle, handed once, and the "userInfo" persistence.
void wireAccount(WsClient& ws, std::shared_ptr<AccountLifecycle> lifecycle);

// Each forced logout of the client routed to shell (routeForcedLogoutReason),
// once per client: a second call for the same client changes nothing.
void routeForcedLogouts(std::shared_ptr<AccountShell> shell, WsClient& client);

}  // namespace qv
