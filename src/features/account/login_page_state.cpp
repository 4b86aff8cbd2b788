/*
 * Runs a login from the typed fields to the home shell. trigger checks the button's rules and
 * spawns submit, which asks the server, has the lifecycle complete the session, records the
 * account for the picker and then shows the home shell. isLoading_ covers the request and
 * completing_ the setup after it; while either is set, another login is ignored. A refused login
 * ends in an error text or the forced-update prompt. Picking a saved account fills the same two
 * fields and leaves submitting to the user.
 */
#include "features/account/login_page_state.h"

#include <QDateTime>

#include "core/base/clock.h"
#include "core/base/disk_room.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/sdk_paths.h"
#include "features/account/account_file_store.h"
#include "features/account/account_server.h"
#include "features/account/auth_api.h"
#include "features/account/forced_update_prompt.h"

namespace qv {
namespace {

const QString kLocalInitFailed = QStringLiteral("本地初始化失败，请重试");
// Two instances on one account would share its one local store.
const QString kHeldElsewhere = QStringLiteral("该账号已在本机另一个窗口登录，一个账号不能同时登录两次");

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Lengths only: the password itself never reaches a log.
void logAttempt(const QString& username, const QString& rawPassword, const QString& password) {
    consoleLog(QStringLiteral("[Login] attempting login | username=\"") + username +
               QStringLiteral("\" | passwordLen=") + QString::number(password.size()) +
               QStringLiteral(" | rawPasswordLen=") + QString::number(rawPassword.size()));
    if (password.size() != rawPassword.size()) {
        consoleLog(QStringLiteral("[Login] WARNING: password was sanitized (control chars removed). rawLen=") +
                   QString::number(rawPassword.size()) + QStringLiteral(" sanitizedLen=") +
                   QString::number(password.size()));
    }
}

// What the user is told when the session could not be set up after the
// server accepted the login.
QString sessionFailureText(const std::exception_ptr& error) {
    QString text = kLocalInitFailed;
    try {
        // An exception_ptr cannot be inspected directly, so it is thrown again and the handlers
        // below sort it by type; what none of them recognizes keeps the general text.
        std::rethrow_exception(error);
    } catch (const LoginException& e) {
        text = e.message();
    } catch (const MalformedAnswer&) {
        text = error_text::malformedData;  // the server's reply, not this computer, failed
    } catch (const DiskFullError&) {
        text = error_text::diskFull;
    } catch (...) {
        // The session's files (store, secrets, saved accounts) live in
        // the support folder; whichever of them failed, a folder without
        // room is what the user can mend.
        if (folderHasNoRoom(supportDirectory())) {
            text = error_text::diskFull;
        }
    }
    return text;
}

}  // namespace

// The saved-account store is kept by reference, so it must outlive the page; the other
// collaborators are shared.
LoginPageState::LoginPageState(std::shared_ptr<AccountServer> server, std::shared_ptr<ProgramVersion> version,
                               AccountFileStore& savedAccounts, std::shared_ptr<AccountLifecycle> lifecycle,
                               std::shared_ptr<AccountShell> shell, QObject* parent)
    : QObject(parent),
      server_(std::move(server)),
      version_(std::move(version)),
      savedAccountStore_(savedAccounts),
      lifecycle_(std::move(lifecycle)),
      shell_(std::move(shell)) {}

void LoginPageState::setUsername(const QString& text) {
    // Setting the same text again sends no signal, so a two-way binding with the field settles
    // instead of looping.
    if (text == username_) {
        return;
    }
    username_ = text;
    Q_EMIT usernameChanged();
    updateCanSubmit();
}

void LoginPageState::setPassword(const QString& text) {
    if (text == password_) {
        return;
    }
    password_ = text;
    Q_EMIT passwordChanged();
    updateCanSubmit();
}

void LoginPageState::setAgreementAccepted(bool accepted) {
    if (accepted != agreementAccepted_) {
        agreementAccepted_ = accepted;
        Q_EMIT stateChanged();
    }
}

void LoginPageState::setObscurePassword(bool obscure) {
    if (obscure != obscurePassword_) {
        obscurePassword_ = obscure;
        Q_EMIT stateChanged();
    }
}

bool LoginPageState::submitEnabled() const { return !isLoading_ && !completing_ && agreementAccepted_ && canSubmit_; }

// Not the opposite of submitEnabled: with the fields filled and the agreement ticked, the button
// stays at full strength while completing_ is set, though it does not act.
bool LoginPageState::submitDimmed() const { return !isLoading_ && (!canSubmit_ || !agreementAccepted_); }

QVariantList LoginPageState::savedAccounts() const {
    QVariantList list;
    for (const SavedAccount& account : savedAccounts_) {
        list.append(account.toVariantMap());
    }
    return list;
}

void LoginPageState::updateCanSubmit() {
    // The name is trimmed as submit trims it, so "  " counts as empty; the password is taken as
    // typed, so a single space counts as filled.
    const bool value = !isLoadingPassword_ && !username_.trimmed().isEmpty() && !password_.isEmpty();
    if (value != canSubmit_) {
        canSubmit_ = value;
        Q_EMIT stateChanged();
    }
}

void LoginPageState::setLoading(bool loading) {
    if (loading != isLoading_) {
        isLoading_ = loading;
        Q_EMIT stateChanged();
    }
}

void LoginPageState::setError(std::optional<QString> text) {
    // No error and an empty text compare as different, so hasError can be true with nothing to
    // read.
    if (text != errorText_) {
        errorText_ = std::move(text);
        Q_EMIT stateChanged();
    }
}

void LoginPageState::start() {
    reloadSavedAccounts();
    loadAppVersion();
}

void LoginPageState::reloadSavedAccounts() {
    savedAccounts_ = savedAccountStore_.listSelectableAccounts();
    Q_EMIT savedAccountsChanged();
}

void LoginPageState::loadAppVersion() {
    try {
        if (const auto version = version_->versionAndBuild()) {
            // Version "1.2" with build "34" reads "1.2(34)". With no version the line keeps what
            // it had, and an exception is only logged, since the login does not depend on it.
            versionText_ = version->first + QLatin1Char('(') + version->second + QLatin1Char(')');
            Q_EMIT versionTextChanged();
        }
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[Login] version unavailable: ") + QString::fromUtf8(e.what()));
    }
}

void LoginPageState::trigger() {
    // The agreement and the filled fields are enforced here alone: submit repeats only the checks
    // for a login or password load in progress, so a direct caller skips the rest.
    if (!submitEnabled()) {
        return;
    }
    spawn(submit(), QStringLiteral("login submit"));
}

bool LoginPageState::ignoresTrigger() const {
    if (isLoading_ || isLoadingPassword_) {
        consoleLog(QStringLiteral("[Login] ignored duplicate login trigger | isLoading=") + boolText(isLoading_) +
                   QStringLiteral(" | isLoadingPassword=") + boolText(isLoadingPassword_));
        return true;
    }
    if (completing_) {
        // A second completion would race the first over the same session.
        consoleLog(QStringLiteral("[Login] ignored login trigger while the session is being completed"));
        return true;
    }
    return false;
}

// Returns true when it has ended the login, having cleared the completing_ that submit set. A
// reply without a user id passes, as there is nothing to look up.
bool LoginPageState::refuseAccountHeldElsewhere(const QVariantMap& reply) {
    // The login name typed may differ from the one saved (another account
    // of the same id): the server's answer names the user for sure.
    const QString repliedId = toStringOrEmpty(reply.value(QStringLiteral("user")).toMap().value(QStringLiteral("id")));
    if (!repliedId.isEmpty() && savedAccountStore_.isHeldByAnotherInstance(repliedId)) {
        consoleLog(QStringLiteral("[Login] refused: the account is held by another instance"));
        completing_ = false;
        setError(kHeldElsewhere);
        Q_EMIT stateChanged();
        return true;
    }
    return false;
}

QCoro::Task<void> LoginPageState::submit() {
    if (ignoresTrigger()) {
        co_return;
    }
    // Taken before the first co_await: the page may be destroyed while the task is suspended, so
    // the token is checked after each wait before a member is touched.
    auto alive = guard_.token();
    const int attempt = ++loginAttemptId_;
    isLoading_ = true;
    // Cleared directly and not through setError, so that one signal announces both the loading
    // state and the vanished error.
    errorText_.reset();
    Q_EMIT stateChanged();

    // Copies, because the fields stay editable while the request runs.
    const QString username = username_.trimmed();
    const QString rawPassword = password_;
    const QString password = stripControlCharacters(rawPassword);
    // Looked up by name, since no user id is known before the server answers;
    // refuseAccountHeldElsewhere checks again by id afterwards.
    if (savedAccountStore_.isHeldByAnotherInstance({}, username)) {
        consoleLog(QStringLiteral("[Login] refused: the account is held by another instance"));
        // Left set, this would make ignoresTrigger refuse every later attempt.
        isLoading_ = false;
        setError(kHeldElsewhere);
        Q_EMIT stateChanged();
        co_return;
    }
    logAttempt(username, rawPassword, password);

    auto request = server_->login(username, password);
    const QVariantMap reply = co_await std::move(request);
    if (!alive) {
        co_return;
    }
    if (attempt != loginAttemptId_) {
        consoleLog(QStringLiteral("[Login] stale login response ignored | attemptId=") + QString::number(attempt) +
                   QStringLiteral(" current=") + QString::number(loginAttemptId_));
        co_return;
    }
    const QVariant success = reply.value(QStringLiteral("success"));
    // Only a real boolean true counts: a reply with "true" as text, or 1, is handled as a failure.
    const bool succeeded = success.typeId() == QMetaType::Bool && success.toBool();
    // completing_ is raised before isLoading_ falls and the signal goes out, so the button is
    // never enabled between the request and the completion.
    completing_ = succeeded;
    isLoading_ = false;
    Q_EMIT stateChanged();
    if (!succeeded) {
        handleFailure(reply);
        co_return;
    }

    if (refuseAccountHeldElsewhere(reply)) {
        co_return;
    }

    QString userId;
    try {
        ChatSdk::instance();
        // Held for the completion: the page may go while it runs.
        const std::shared_ptr<AccountLifecycle> lifecycle = lifecycle_;
        // The lifecycle gets the password as typed, while the server was sent the stripped one.
        auto completion = lifecycle->completeLogin(reply, username, rawPassword);
        userId = co_await std::move(completion);
        if (!alive) {
            co_return;
        }
        auto sync = syncSavedAccounts(reply, userId, username);
        co_await std::move(sync);
        if (!alive) {
            co_return;
        }
        completing_ = false;
        Q_EMIT stateChanged();
        shell_->showHomeShell();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Logged before the alive check, as this needs no member of the page; a failure is thus
        // recorded even when the page has gone.
        consoleLog(QStringLiteral("[Login] 登录会话初始化失败: ") + describeException(error));
        if (!alive) {
            co_return;
        }
        const QString text = sessionFailureText(error);
        completing_ = false;
        setError(text);
        Q_EMIT stateChanged();
        co_return;
    }
    // Reached only when the whole setup succeeded, as each other path has returned by now.
    Q_EMIT loginCompleted(userId);
}

void LoginPageState::handleFailure(const QVariantMap& reply) {
    const QVariant status = reply.value(QStringLiteral("statusCode"));
    // toLongLong also reads the text "429", HTTP's code for too many requests; a missing or null
    // status does not count.
    const bool tooManyAttempts = status.isValid() && !status.isNull() && status.toLongLong() == 429;
    const QVariant messageValue = reply.value(QStringLiteral("message"));
    const QString message =
        messageValue.isValid() && !messageValue.isNull() ? messageValue.toString() : QStringLiteral("登录失败");
    // The forced-update marker is read from the server's words as sent; what
    // the page shows goes through the interface's texts.
    const QString marker = QStringLiteral("|force_update|");
    if (messageValue.typeId() == QMetaType::QString && message.contains(marker)) {
        // "N|force_update|U|false" gives notes N, address U and in-app text "false"; without that
        // last field inAppUpdate is true.
        const QStringList parts = message.split(marker);
        const QString notes = parts.value(0);
        const QStringList fields = parts.size() >= 2 ? parts.value(1).split(QLatin1Char('|')) : QStringList();
        const QString updateUrl = fields.isEmpty() ? QString() : fields.value(0);
        const bool inAppUpdate = fields.size() >= 2 ? parseFlagText(fields.value(1)) : true;
        ForcedUpdatePrompt::instance().show(notes, updateUrl, inAppUpdate, true);
        // The prompt takes the place of the error line, which submit has already cleared. A marked
        // message therefore wins over the 429 text.
        return;
    }
    if (tooManyAttempts) {
        setError(QStringLiteral("登录尝试过于频繁，请15分钟后再试"));
    } else {
        setError(userFacingResultMessage(reply, QStringLiteral("登录失败")));
    }
}

// Keeps the picker's records in step with the new session. Failures are caught and logged here, so
// that a store that cannot be written does not undo a login already completed.
QCoro::Task<void> LoginPageState::syncSavedAccounts(QVariantMap reply, QString userId, QString username) {
    try {
        const QVariant userValue = reply.value(QStringLiteral("user"));
        // A user entry that is not a map is read as an empty one, so the typed name stands in and
        // the display name stays empty.
        const QVariantMap user = userValue.typeId() == QMetaType::QVariantMap ? userValue.toMap() : QVariantMap();
        SavedAccount account;
        account.userId = userId;
        const QVariant name = user.value(QStringLiteral("username"));
        account.username = name.isValid() && !name.isNull() ? name.toString() : username;
        const QVariant display = user.value(QStringLiteral("displayName"));
        account.displayName = display.isValid() && !display.isNull() ? display.toString() : QString();
        const QVariant avatar = user.value(QStringLiteral("avatarUrl"));
        if (avatar.isValid() && !avatar.isNull()) {
            account.avatarUrl = avatar.toString();
        }
        account.lastLoginAt = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime();
        // The order matters on failure: if one of these three throws, the later ones are skipped
        // and the earlier ones stay done.
        savedAccountStore_.upsertAccount(account);
        savedAccountStore_.savePassword(userId, password_);
        savedAccountStore_.recordActiveSession(userId);
    } catch (...) {
        consoleLog(QStringLiteral("[Login] 旧账号列表同步失败: ") + describeException(std::current_exception()));
    }
    co_return;
}

void LoginPageState::selectSavedAccount(const QString& userId) {
    for (const SavedAccount& account : savedAccounts_) {
        if (account.userId == userId) {
            // The task takes its own copy of the account, so reloading savedAccounts_ cannot pull
            // it away.
            spawn(selectSavedAccountTask(account), QStringLiteral("login pick account"));
            return;
        }
    }
}

QCoro::Task<void> LoginPageState::selectSavedAccountTask(SavedAccount account) {
    setUsername(account.username);
    // While this is set updateCanSubmit yields false and ignoresTrigger refuses, so the new name
    // cannot be submitted with the previous password.
    isLoadingPassword_ = true;
    Q_EMIT stateChanged();
    updateCanSubmit();
    const std::optional<QString> password = savedAccountStore_.readPassword(account.userId);
    if (password && !password->isEmpty()) {
        setPassword(*password);
    } else {
        // Empties the field so that the password of the account shown before does not stay beside
        // the new name.
        setPassword(QString());
        Q_EMIT focusPasswordRequested();
    }
    isLoadingPassword_ = false;
    Q_EMIT stateChanged();
    // Needed again after the flag falls: the call inside setPassword ran while it was still set
    // and so left canSubmit_ false.
    updateCanSubmit();
    co_return;
}

void LoginPageState::removeSavedAccount(const QString& userId) {
    try {
        savedAccountStore_.removeAccount(userId);
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("[Login] 删除已保存账号失败: ") + QString::fromUtf8(e.what()));
    }
    // Runs after a failed removal too, so the picker shows what the store lists.
    reloadSavedAccounts();
}

}  // namespace qv
