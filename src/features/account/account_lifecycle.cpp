/*
 * Carries a session from the login reply to its end. completeLogin checks the reply, stores
 * credentials and preferences, switches the store to the user, starts the connection and push
 * registration without waiting for them, and saves the account. A logout by the user and a forced
 * one both pass through endSession, whose steps collect their failures instead of stopping at the
 * first. wireAccount and routeForcedLogouts attach the teardown, the saving of user details and
 * the display of the reason to a WsClient. The remaining functions keep the stored user id,
 * details and saved passwords current outside a login.
 */
#include "features/account/account_lifecycle.h"

#include <QDateTime>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "features/account/account_file_store.h"
#include "features/account/auth_api.h"
#include "features/account/forced_update_prompt.h"
#include "features/account/push_binding_service.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

// A synchronous operation as a completed task; its failure is the task's.
template <typename Operation>
QCoro::Task<void> runNow(Operation operation) {
    // QCoro tasks start at once, so the operation has run by the time the caller gets the task; an
    // exception waits inside until the task is awaited.
    operation();
    co_return;
}

QString describe(std::exception_ptr error) { return describeException(std::move(error)); }

// A text value of a reply: nullopt when missing or null; throws when the
// value is present but not a text.
std::optional<QString> textValue(const QVariant& value, const char* what) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QString) {
        throw MalformedAnswer(std::string("the login reply's ") + what + " is not a text");
    }
    return value.toString();
}

std::optional<QString> nonEmptyText(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    // Unlike textValue, a value of the wrong type counts as missing here, so a malformed optional
    // field cannot fail the login.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
        return value.toString();
    }
    return std::nullopt;
}

// One logout step: run, and on failure log it and note it.
QCoro::Task<void> step(QStringList* failures, QString name, QCoro::Task<void> operation) {
    // Catching everything is what lets logout go on to its next step. failures must outlive the
    // task; the callers keep the list in their own frame and await the step.
    try {
        co_await std::move(operation);
    } catch (...) {
        const QString line = name + QStringLiteral(": ") + describe(std::current_exception());
        consoleLog(QStringLiteral("[AccountLifecycle] 退出登录步骤失败: ") + line);
        failures->append(line);
    }
}

QCoro::Task<void> registerQuietly(std::shared_ptr<PushTokens> push) {
    try {
        auto registering = push->registerPushToken();
        co_await std::move(registering);
    } catch (...) {
        consoleLog(QStringLiteral("[AccountLifecycle] 推送注册失败: ") + describe(std::current_exception()));
    }
}

}  // namespace

// Everything completeLogin puts into the preferences has to be listed here: a key that is missing
// would outlive the logout and still be there for the next account.
QStringList sessionPreferenceKeys() {
    return {QStringLiteral("token"), QStringLiteral("userId"), QStringLiteral("avatarUrl"),
            QStringLiteral("displayName"), QStringLiteral("username")};
}

AccountLifecycle::AccountLifecycle(std::shared_ptr<SessionPreferences> preferences,
                                   std::shared_ptr<CredentialStores> credentials, std::shared_ptr<SessionStore> store,
                                   std::shared_ptr<SessionConnection> connection, std::shared_ptr<PushTokens> push,
                                   std::shared_ptr<AccountBook> accounts, std::shared_ptr<AccountBook> pickerAccounts)
    : preferences_(std::move(preferences)),
      credentials_(std::move(credentials)),
      store_(std::move(store)),
      connection_(std::move(connection)),
      push_(std::move(push)),
      accounts_(std::move(accounts)),
      pickerAccounts_(std::move(pickerAccounts)) {}

std::shared_ptr<AccountLifecycle> processAccountLifecycle(std::shared_ptr<SessionStore> store,
                                                          std::shared_ptr<SessionConnection> connection) {
    // The push service is the process's for as long as the process runs.
    std::shared_ptr<PushTokens> push(&PushBindingService::instance(), [](PushTokens*) {});
    // The last two arguments have the same type, so swapping them would compile: the first book is
    // the lifecycle's own record, the second the login page's list.
    return std::make_shared<AccountLifecycle>(
        std::make_shared<StoredSessionPreferences>(), std::make_shared<ProcessCredentialStores>(), std::move(store),
        std::move(connection), std::move(push), std::make_shared<FileAccountBook>(SavedAccountStore::instance()),
        std::make_shared<FileAccountBook>(SavedAccountsService::instance()));
}

// The reply's token, user and id are checked before the first write, so a reply refused for them
// leaves the stored session as it was. The parameters are taken by value because the coroutine
// still reads them after it has been suspended.
QCoro::Task<QString> AccountLifecycle::completeLogin(QVariantMap reply, QString typedUsername, QString password) const {
    const std::optional<QString> token = textValue(reply.value(QStringLiteral("token")), "token");
    if (!token || token->isEmpty()) {
        throw LoginException(QStringLiteral("登录异常：未获取到凭证，请重试"));
    }
    const QVariant userValue = reply.value(QStringLiteral("user"));
    QVariantMap user;
    if (userValue.typeId() == QMetaType::QVariantMap) {
        user = userValue.toMap();
    } else if (userValue.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = userValue.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            user.insert(it.key(), it.value());
        }
    } else {
        throw LoginException(QStringLiteral("登录异常：未获取到用户信息，请重试"));
    }
    const std::optional<QString> id = textValue(user.value(QStringLiteral("id")), "user id");
    // The id u1 is accepted, a missing, null or empty id throws LoginException, and a number such
    // as 42 throws MalformedAnswer from textValue.
    if (!id || id->isEmpty()) {
        throw LoginException(QStringLiteral("登录异常：未获取到用户信息，请重试"));
    }
    const QString userId = *id;

    auto writingToken = credentials_->writeToken(*token);
    co_await std::move(writingToken);
    credentials_->setHttpToken(*token);
    auto writingId = credentials_->writeUserId(userId);
    co_await std::move(writingId);
    auto settingId = preferences_->setPreference(QStringLiteral("userId"), userId);
    co_await std::move(settingId);
    const std::optional<QString> username = nonEmptyText(user, QStringLiteral("username"));
    credentials_->setCrashUser(userId, username);
    for (const QString& key : {QStringLiteral("avatarUrl"), QStringLiteral("displayName")}) {
        if (const auto value = nonEmptyText(user, key)) {
            auto setting = preferences_->setPreference(key, *value);
            co_await std::move(setting);
        }
    }
    if (username) {
        auto setting = preferences_->setPreference(QStringLiteral("username"), *username);
        co_await std::move(setting);
    }
    // Awaited before the connection starts, so that the store is already this user's when the
    // connection begins.
    auto switching = store_->switchUser(userId);
    co_await std::move(switching);
    connection_->reset();
    // Not awaited: the login completes without waiting for the server, and connect's outcome does
    // not reach the caller.
    spawn(connection_->connect(*token), QStringLiteral("account connect"));
    startPushRegistration();
    // saveLoginAccount catches its own errors, so an account file that cannot be written does not
    // fail the login.
    auto saving = saveLoginAccount(user, userId, typedUsername, password);
    co_await std::move(saving);
    co_return userId;
}

void AccountLifecycle::startPushRegistration() const {
    try {
        if (!push_->isPushAvailable()) {
            return;
        }
        spawn(registerQuietly(push_), QStringLiteral("push registration"));
    } catch (...) {
        consoleLog(QStringLiteral("[AccountLifecycle] 推送注册失败: ") + describe(std::current_exception()));
    }
}

QCoro::Task<void> AccountLifecycle::saveLoginAccount(QVariantMap user, QString userId, QString typedUsername,
                                                     QString password) const {
    // The three writes run in order and the first failure skips the rest, so no password is saved
    // for an account that could not be saved.
    try {
        SavedAccount account;
        account.userId = userId;
        account.username = nonEmptyText(user, QStringLiteral("username")).value_or(typedUsername);
        account.displayName = nonEmptyText(user, QStringLiteral("displayName")).value_or(QString());
        const QVariant avatar = user.value(QStringLiteral("avatarUrl"));
        if (avatar.typeId() == QMetaType::QString) {
            account.avatarUrl = avatar.toString();
        }
        account.lastLoginAt = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()).toLocalTime();
        auto saving = accounts_->saveAccount(account);
        co_await std::move(saving);
        auto savingPassword = accounts_->savePassword(userId, password);
        co_await std::move(savingPassword);
        auto recording = accounts_->recordActiveSession(userId);
        co_await std::move(recording);
    } catch (...) {
        consoleLog(QStringLiteral("[AccountLifecycle] 登录账号保存失败: ") + describe(std::current_exception()));
    }
}

// Each step is awaited before the next one is created, because a QCoro task starts when it is
// called and tasks built in advance would overlap. The coroutine uses its members after
// suspension, so the caller has to keep the lifecycle alive until the task is done.
QCoro::Task<QStringList> AccountLifecycle::logout(bool removeSession) const {
    QStringList failures;
    std::optional<QString> userId;
    try {
        // Read before removePreferences deletes the key; later steps could no longer tell whose
        // session ends.
        userId = preferences_->preference(QStringLiteral("userId"));
    } catch (...) {
        failures.append(QStringLiteral("read userId: ") + describe(std::current_exception()));
    }
    if (removeSession && userId && !userId->isEmpty()) {
        auto s = step(&failures, QStringLiteral("removeActiveSession"), accounts_->removeActiveSession(*userId));
        co_await std::move(s);
    }
    auto s3 = step(&failures, QStringLiteral("unregisterPush"), push_->clearPushToken());
    co_await std::move(s3);
    auto s4 =
        step(&failures, QStringLiteral("removePreferences"), preferences_->removePreferences(sessionPreferenceKeys()));
    co_await std::move(s4);
    auto s5 = step(&failures, QStringLiteral("clearCredentials"), credentials_->clearCredentials());
    co_await std::move(s5);
    CredentialStores* credentials = credentials_.get();
    auto s6 =
        step(&failures, QStringLiteral("clearHttpToken"), runNow([credentials] { credentials->clearHttpToken(); }));
    co_await std::move(s6);
    auto s7 =
        step(&failures, QStringLiteral("clearCrashUser"), runNow([credentials] { credentials->clearCrashUser(); }));
    co_await std::move(s7);
    SessionConnection* connection = connection_.get();
    auto s8 = step(&failures, QStringLiteral("disconnect"), runNow([connection] { connection->disconnect(); }));
    co_await std::move(s8);
    // Closed last, so that the connection has been told to disconnect before its store goes away.
    auto s9 = step(&failures, QStringLiteral("closeStore"), store_->closeForLogout());
    co_await std::move(s9);
    co_return failures;
}

QCoro::Task<QStringList> AccountLifecycle::endSession(bool removeActiveSession) const {
    QStringList failures;
    const std::optional<QString> userId = preferences_->preference(QStringLiteral("userId"));
    if (userId && !userId->isEmpty()) {
        // Continued on failure: a session record that could not be removed
        // is pruned by the next picker run once this process ends, while a
        // logout left undone would keep the token and the database.
        auto removing =
            step(&failures, QStringLiteral("removePickerSession"), pickerAccounts_->removeActiveSession(*userId));
        co_await std::move(removing);
    }
    // The flag governs only the lifecycle's own record; removing the picker's record was tried
    // above whatever its value.
    auto loggingOut = logout(removeActiveSession);
    failures += co_await std::move(loggingOut);
    co_return failures;
}

QCoro::Task<QStringList> confirmLogoutToLogin(std::shared_ptr<AccountLifecycle> lifecycle,
                                              std::shared_ptr<AccountShell> shell) {
    ChatSdk::instance();
    auto ending = lifecycle->endSession(true);
    const QStringList failures = co_await std::move(ending);
    shell->showLoginPage();
    co_return failures;
}

QCoro::Task<QStringList> forcedLogoutTeardown(std::shared_ptr<AccountLifecycle> lifecycle, QString reason) {
    Q_UNUSED(reason);
    // false leaves the lifecycle's own session record in place. The reason has no part in the
    // teardown; routeForcedLogoutReason deals with it separately.
    auto ending = lifecycle->endSession(false);
    co_return co_await std::move(ending);
}

void routeForcedLogoutReason(const QString& reason, AccountShell& shell) {
    // The bar belongs to the test: force_update|1 opens the update prompt, while a bare
    // force_update goes the way of a warning.
    if (reason.startsWith(QLatin1String("force_update|"))) {
        ForcedUpdatePrompt::instance().showForReason(reason);
    } else {
        // The server's reason is shown when it is written for users; an
        // internal one ("token invalid or expired") says the same as this.
        shell.showWarning(userFacingErrorText(reason, error_text::sessionExpired));
    }
    // The session is gone either way: the page under the prompt is the
    // login page, never a home shell without a session.
    shell.showLoginPage();
}

QCoro::Task<void> persistUserId(QString userId) {
    ChatSdk::instance();
    // The new place is written before the legacy value is removed, so a write that throws leaves
    // the old id for loadUserIdWithLegacyMigration to find.
    SecureStorage::instance().writeUserId(userId);
    removeLegacyPreference(QString::fromLatin1(SecureStorage::kLegacyUserId));
    co_return;
}

QCoro::Task<void> persistUserInfo(QVariantMap user) {
    ChatSdk::instance();
    try {
        const auto pick = [&user](const char* a, const char* b) -> QString {
            QVariant value = user.value(QLatin1String(a));
            // The second name is used only when the first is missing or null: id null with userId
            // u1 gives u1, but an empty id stays empty. A null b means there is no second name.
            if ((!value.isValid() || value.isNull()) && b) {
                value = user.value(QLatin1String(b));
            }
            return toStringOrEmpty(value).trimmed();
        };
        QVariantMap normalized;
        const QString userId = pick("id", "userId");
        const QString username = pick("username", nullptr);
        const QString displayName = pick("displayName", "name");
        const QString avatarUrl = pick("avatarUrl", "avatar");
        // Empty fields are left out, so an event that carries only a display name does not wipe
        // the values stored earlier.
        if (!userId.isEmpty()) normalized.insert(QStringLiteral("userId"), userId);
        if (!username.isEmpty()) normalized.insert(QStringLiteral("username"), username);
        if (!displayName.isEmpty()) normalized.insert(QStringLiteral("displayName"), displayName);
        if (!avatarUrl.isEmpty()) normalized.insert(QStringLiteral("avatarUrl"), avatarUrl);
        if (normalized.isEmpty()) {
            co_return;
        }
        if (!userId.isEmpty()) {
            auto persisting = persistUserId(userId);
            co_await std::move(persisting);
        }
        for (auto it = normalized.cbegin(); it != normalized.cend(); ++it) {
            auto setting = prefsSetString(it.key(), it.value().toString());
            co_await std::move(setting);
        }
    } catch (...) {
        consoleLog(QStringLiteral("[WS] persist userInfo failed: ") + describe(std::current_exception()));
    }
}

QCoro::Task<std::optional<QString>> loadUserIdWithLegacyMigration() {
    ChatSdk::instance();
    const std::optional<QString> id = SecureStorage::instance().readUserId();
    if (id && !id->isEmpty()) {
        co_return id;
    }
    const std::optional<QString> legacy = readLegacyPreference(QString::fromLatin1(SecureStorage::kLegacyUserId));
    if (!legacy || legacy->isEmpty()) {
        // An empty legacy value is passed on as it is, so callers must check for an empty text as
        // well as for nullopt.
        co_return legacy;
    }
    // Written before the old value is removed: a failed write leaves the legacy id for the next
    // attempt. Once moved, later calls return from the first check.
    SecureStorage::instance().writeUserId(*legacy);
    removeLegacyPreference(QString::fromLatin1(SecureStorage::kLegacyUserId));
    co_return legacy;
}

// Answers false when either store threw, even if the fallback then removed the outdated password.
// An error in the first store does not keep the second from its turn.
bool updateSavedPasswordsAfterChange(const QString& userId, const QString& newPassword) {
    bool allUpdated = true;
    for (AccountFileStore* store : {static_cast<AccountFileStore*>(&SavedAccountsService::instance()),
                                    static_cast<AccountFileStore*>(&SavedAccountStore::instance())}) {
        try {
            // Only an existing entry is replaced; a user who has no saved password does not get
            // one through a password change.
            if (store->hasPassword(userId)) {
                store->savePassword(userId, newPassword);
            }
        } catch (const std::exception& e) {
            allUpdated = false;
            consoleLog(store->logTag() + QStringLiteral(" 更新已保存密码失败: ") + QString::fromUtf8(e.what()));
            // A stale password would fail the next login from the picker.
            try {
                store->removePassword(userId);
            } catch (const std::exception& again) {
                consoleLog(store->logTag() + QStringLiteral(" 删除已保存密码失败: ") + QString::fromUtf8(again.what()));
            }
        }
    }
    return allUpdated;
}

QCoro::Task<QVariantMap> changePasswordAndUpdateSaved(QString oldPassword, QString newPassword) {
    auto api = AuthApi::create();
    auto changing = api.changePassword(oldPassword, newPassword);
    QVariantMap result = co_await std::move(changing);
    const QVariant success = result.value(QStringLiteral("success"));
    // Only a real boolean true counts; the text true or the number 1 leaves the saved passwords
    // alone, as they must match what the server accepts.
    if (success.typeId() == QMetaType::Bool && success.toBool()) {
        const std::optional<QString> userId = PreferencesStore::backend().getString(QStringLiteral("userId"));
        if (userId && !userId->isEmpty()) {
            updateSavedPasswordsAfterChange(*userId, newPassword);
        }
    }
    co_return result;
}

namespace {

// The lifecycle's teardown, run by the client before it reports a reason.
class LifecycleForcedLogoutTeardown final : public ForcedLogoutTeardown {
public:
    explicit LifecycleForcedLogoutTeardown(std::shared_ptr<AccountLifecycle> lifecycle)
        : lifecycle_(std::move(lifecycle)) {}
    QCoro::Task<void> tearDown(QString reason) override {
        auto teardown = forcedLogoutTeardown(lifecycle_, std::move(reason));
        co_await std::move(teardown);
    }

private:
    // Shared ownership keeps the lifecycle alive for as long as this teardown object exists.
    std::shared_ptr<AccountLifecycle> lifecycle_;
};

}  // namespace

void wireAccount(WsClient& ws, std::shared_ptr<AccountLifecycle> lifecycle) {
    // Attached on every call, ahead of the check below, so that a second wiring still passes on
    // its own lifecycle.
    ws.attachForcedLogoutTeardown(std::make_shared<LifecycleForcedLogoutTeardown>(std::move(lifecycle)));
    // Once per client: a second wiring must not persist every event twice.
    const char* wired = "qvAccountWired";
    if (ws.property(wired).toBool()) {
        return;
    }
    ws.setProperty(wired, true);
    QObject::connect(&ws, &WsClient::userInfoEvent, &ws, [](const QVariantMap& event) {
        if (event.value(QStringLiteral("type")).toString() != QLatin1String("userInfo")) {
            return;
        }
        const QVariant data = event.value(QStringLiteral("data"));
        // The details come either in a data map or beside type in the event itself. In the second
        // case persistUserInfo ignores type, as it picks only the names it knows.
        spawn(persistUserInfo(data.typeId() == QMetaType::QVariantMap ? data.toMap() : event),
              QStringLiteral("persist userInfo"));
    });
}

void routeForcedLogouts(std::shared_ptr<AccountShell> shell, WsClient& client) {
    // Once per client: a second routing must not show every reason twice.
    const char* routed = "qvForcedLogoutsRouted";
    if (client.property(routed).toBool()) {
        return;
    }
    client.setProperty(routed, true);
    // The lambda keeps the shell alive as long as the connection exists; shell must not be null,
    // as it is dereferenced without a check. After the first routing, a call with another shell
    // changes nothing.
    QObject::connect(&client, &WsClient::forceLogoutEvent, &client,
                     [shell](const QString& reason) { routeForcedLogoutReason(reason, *shell); });
}

}  // namespace qv
