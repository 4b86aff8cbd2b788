/*
 * Keeps the inputs, the progress flag and the error text of the change-password page and the
 * account-deletion dialog, and sends their requests. In both, trigger() spawns submit(), which
 * checks the input, sets isSubmitting_, awaits the server and turns a refusal or an exception into
 * submitError_. A changed password ends with a signal to the view, while a deletion goes on to
 * sign this device out. Either object may be destroyed during the await, so submit() takes a guard
 * token beforehand and tests it before touching a member again.
 */
#include "features/account/account_security_states.h"

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "features/account/account_file_store.h"
#include "features/account/account_lifecycle.h"

namespace qv {
namespace {

// Only a real boolean true counts: a missing key, the number 1 or the string "true" is taken as a
// failure.
bool securityResultSucceeded(const QVariantMap& result) {
    const QVariant success = result.value(QStringLiteral("success"));
    return success.typeId() == QMetaType::Bool && success.toBool();
}

QString securityMessageOr(const QVariantMap& result, const QString& fallback) {
    return userFacingResultMessage(result, fallback);
}

// Gives an exception the same map shape as a server refusal, so submit() needs just one failure
// path.
QVariantMap securityUnknownError(std::exception_ptr error) {
    return {{QStringLiteral("success"), false},
            {QStringLiteral("message"), error_text::unknownError(describeException(error))}};
}

}  // namespace

ChangePasswordPageState::ChangePasswordPageState(std::shared_ptr<AccountServer> server, QObject* parent)
    : QObject(parent), server_(std::move(server)) {}

// Unchanged text emits nothing, so a view that writes back the value it has just read does not set
// off another round of signals.
void ChangePasswordPageState::setOldPassword(const QString& text) {
    const QString cut = text.left(kMaxLength);  // a pasted longer text is cut
    if (cut != old_) {
        old_ = cut;
        Q_EMIT inputsChanged();
    }
}

void ChangePasswordPageState::setNewPassword(const QString& text) {
    const QString cut = text.left(kMaxLength);
    if (cut != new_) {
        new_ = cut;
        Q_EMIT inputsChanged();
    }
}

void ChangePasswordPageState::setConfirmPassword(const QString& text) {
    const QString cut = text.left(kMaxLength);
    if (cut != confirm_) {
        confirm_ = cut;
        Q_EMIT inputsChanged();
    }
}

// The order decides which text the user sees: with old "secret1", new "abc" and confirmation
// "abd", the length is reported, not the mismatch. The setters already cut at kMaxLength, so text
// that came through them can fail only the lower bound of 6.
std::optional<QString> ChangePasswordPageState::validate() const {
    if (old_.isEmpty()) return QStringLiteral("请输入旧密码");
    if (new_.isEmpty()) return QStringLiteral("请输入新密码");
    if (confirm_.isEmpty()) return QStringLiteral("请再次输入新密码");
    if (new_.size() < 6 || new_.size() > kMaxLength) return QStringLiteral("新密码长度需为 6-64 位");
    if (confirm_ != new_) return QStringLiteral("两次输入的新密码不一致");
    if (new_ == old_) return QStringLiteral("新密码不能与旧密码相同");
    return std::nullopt;
}

void ChangePasswordPageState::trigger() {
    if (!isSubmitting_) {
        spawn(submit(), QStringLiteral("change password"));
    }
}

QCoro::Task<void> ChangePasswordPageState::submit() {
    // Repeats the test of trigger() because submit() is public and can be awaited directly.
    if (isSubmitting_) {
        co_return;
    }
    if (const auto problem = validate()) {
        submitError_ = problem;
        Q_EMIT stateChanged();
        co_return;
    }
    // Taken while the object surely exists; the token lives in the coroutine frame and can still
    // be read after the page is destroyed.
    auto alive = guard_.token();
    isSubmitting_ = true;
    submitError_.reset();
    Q_EMIT stateChanged();
    QVariantMap result;
    try {
        // The new password goes first here. Both parameters are QString, so the compiler would not
        // notice a swap.
        auto request = server_->changePassword(new_, old_);
        result = co_await std::move(request);
    } catch (...) {
        result = securityUnknownError(std::current_exception());
    }
    if (!alive) {
        co_return;  // the page has gone: no dialog
    }
    // isSubmitting_ stays true after a success, so trigger() starts no second request while the
    // view shows its dialog and closes the page.
    if (securityResultSucceeded(result)) {
        Q_EMIT succeeded();
        co_return;
    }
    isSubmitting_ = false;
    submitError_ = securityMessageOr(result, QStringLiteral("修改失败，请稍后重试"));
    Q_EMIT stateChanged();
}

ShellAccountSignOut::ShellAccountSignOut(std::shared_ptr<AccountLifecycle> lifecycle,
                                         std::shared_ptr<AccountShell> shell)
    : lifecycle_(std::move(lifecycle)), shell_(std::move(shell)) {}

// Hands over copies of both pointers, so the running sign-out does not depend on this object.
QCoro::Task<void> ShellAccountSignOut::signOutAfterDeletion() {
    return signOutAfterAccountDeletion(lifecycle_, shell_);
}

DeleteAccountDialogState::DeleteAccountDialogState(std::shared_ptr<AccountServer> server,
                                                   std::shared_ptr<AccountSignOut> signOut, QObject* parent)
    : QObject(parent), server_(std::move(server)), signOut_(std::move(signOut)) {}

void DeleteAccountDialogState::setPassword(const QString& text) {
    const QString cut = text.left(ChangePasswordPageState::kMaxLength);
    if (cut != password_) {
        password_ = cut;
        Q_EMIT stateChanged();
    }
}

void DeleteAccountDialogState::trigger() {
    if (!isSubmitting_) {
        spawn(submit(), QStringLiteral("delete account"));
    }
}

QCoro::Task<void> DeleteAccountDialogState::submit() {
    if (isSubmitting_) {
        co_return;
    }
    // Trimmed here and not in the setter, so the field keeps what was typed. A password of spaces
    // alone counts as empty, and the 64-character cut has already counted any surrounding spaces.
    const QString password = password_.trimmed();
    if (password.isEmpty()) {
        submitError_ = QStringLiteral("请输入密码");
        Q_EMIT stateChanged();
        co_return;
    }
    auto alive = guard_.token();
    isSubmitting_ = true;
    submitError_.reset();
    Q_EMIT stateChanged();
    QVariantMap result;
    try {
        auto request = server_->deleteAccount(password);
        result = co_await std::move(request);
    } catch (...) {
        result = securityUnknownError(std::current_exception());
    }
    if (!alive) {
        co_return;  // the dialog has gone: no sign-out
    }
    // Clearing the flag lets the user try again; after a success it stays set.
    if (!securityResultSucceeded(result)) {
        isSubmitting_ = false;
        submitError_ = securityMessageOr(result, QStringLiteral("注销失败，请稍后重试"));
        Q_EMIT stateChanged();
        co_return;
    }
    // The sign-out outlives the dialog that closes now.
    const std::shared_ptr<AccountSignOut> signOut = signOut_;
    // A slot may destroy the dialog during this signal, so nothing after it may touch a member;
    // the local signOut keeps the object alive until its task has finished.
    Q_EMIT closeRequested();
    auto run = signOut->signOutAfterDeletion();
    co_await std::move(run);
}

QCoro::Task<void> signOutAfterAccountDeletion(std::shared_ptr<AccountLifecycle> lifecycle,
                                              std::shared_ptr<AccountShell> shell) {
    // Failures arrive in two ways, as a list from endSession() and as an exception. Both are only
    // logged, so control reaches showLoginPage() either way. The account no longer exists on the
    // server, and staying on a signed-in page would make no sense.
    try {
        // The picker's session goes as one step of it: a record that cannot
        // be removed must not keep the token and the open store.
        auto ending = lifecycle->endSession(false);
        const QStringList failures = co_await std::move(ending);
        if (!failures.isEmpty()) {
            consoleLog(QStringLiteral("[DeleteAccount] sign-out steps failed: ") + failures.join(QStringLiteral(", ")));
        }
    } catch (...) {
        consoleLog(QStringLiteral("[DeleteAccount] sign-out after deletion failed: ") +
                   describeException(std::current_exception()));
    }
    // The login page replaces the whole stack: back leads nowhere.
    shell->showLoginPage();
}

}  // namespace qv
