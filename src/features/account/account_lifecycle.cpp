#include "features/account/account_lifecycle.h"

#include <QDateTime>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/boot/crash_reporting.h"
#include "core/logging/im_logger.h"
#include "core/net/api_client.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "features/account/account_file_store.h"
#include "features/account/auth_api.h"
#include "features/account/forced_update_prompt.h"
#include "features/account/push_binding_service.h"
#include "im/api/hook_records.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

// A synchronous operation as a completed task; its failure is the task's.
QCoro::Task<void> runNow(std::function<void()> operation) {
    operation();
    co_return;
}

QCoro::Task<void> nothing() { co_return; }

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
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
        return value.toString();
    }
    return std::nullopt;
}

// One logout step: run, and on failure log it and note it.
QCoro::Task<void> step(QStringList* failures, QString name, QCoro::Task<void> operation) {
    try {
        co_await std::move(operation);
    } catch (...) {
        const QString line = name + QStringLiteral(": ") + describe(std::current_exception());
        consoleLog(QStringLiteral("[AccountLifecycle] 退出登录步骤失败: ") + line);
        failures->append(line);
    }
}

QCoro::Task<void> removeActiveSessionOf(AccountFileStore* store, QString userId) {
    store->removeActiveSession(userId);
    co_return;
}

}  // namespace

QStringList sessionPreferenceKeys() {
    return {QStringLiteral("token"), QStringLiteral("userId"), QStringLiteral("avatarUrl"),
            QStringLiteral("displayName"), QStringLiteral("username")};
}

AccountLifecycle AccountLifecycle::create(std::shared_ptr<AccountShell> shell) {
    AccountLifecycle lc;
    lc.getPreference = [](QString key) { return PreferencesStore::backend().getString(key); };
    lc.setPreference = [](QString key, QString value) { return prefsSetString(key, value); };
    lc.removePreferences = [](QStringList keys) {
        return runNow([keys] {
            for (const QString& key : keys) {
                PreferencesStore::backend().remove(key);
            }
        });
    };
    lc.writeToken = [](QString token) { return runNow([token] { SecureStorage::instance().writeToken(token); }); };
    lc.writeUserId = [](QString id) { return runNow([id] { SecureStorage::instance().writeUserId(id); }); };
    lc.clearCredentials = [] { return runNow([] { SecureStorage::instance().clear(); }); };
    lc.setHttpToken = [](QString token) { ApiClient::instance().setToken(token); };
    lc.clearHttpToken = [] { ApiClient::instance().clearToken(); };
    lc.setCrashUser = [](QString id, std::optional<QString> username) {
        CrashReporting::setUser(id, username, std::nullopt);
    };
    lc.clearCrashUser = [] { CrashReporting::clearUser(); };

    const auto& store = StoreLifecycleHooks::slot();
    lc.switchStoreUser = store && store->switchUser ? store->switchUser : [](QString) { return nothing(); };
    lc.closeStore = store && store->closeForLogout ? store->closeForLogout : [] { return nothing(); };
    const auto& control = ConnectionControlHooks::slot();
    lc.resetConnection = control && control->reset ? control->reset : [] {};
    if (control && control->connect) {
        auto connect = control->connect;
        lc.connect = [connect](QString token) { return connect(token); };
    } else {
        lc.connect = [](QString) { return nothing(); };
    }
    lc.disconnect = control && control->disconnect ? control->disconnect : [] {};
    PushTokens* push = &PushBindingService::instance();
    lc.isPushAvailable = [push] { return push->isPushAvailable(); };
    lc.registerPush = [push] { return push->registerPushToken(); };
    lc.unregisterPush = [push] { return push->clearPushToken(); };

    lc.saveAccount = [](SavedAccount account) {
        return runNow([account] { SavedAccountStore::instance().upsertAccount(account); });
    };
    lc.savePassword = [](QString userId, QString password) {
        return runNow([userId, password] { SavedAccountStore::instance().savePassword(userId, password); });
    };
    lc.recordActiveSession = [](QString userId) {
        return runNow([userId] { SavedAccountStore::instance().recordActiveSession(userId); });
    };
    lc.removeActiveSession = [](QString userId) {
        return runNow([userId] { SavedAccountStore::instance().removeActiveSession(userId); });
    };
    lc.showHomeShell = [shell] { shell->showHomeShell(); };
    return lc;
}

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
    if (!id || id->isEmpty()) {
        throw LoginException(QStringLiteral("登录异常：未获取到用户信息，请重试"));
    }
    const QString userId = *id;

    auto writingToken = writeToken(*token);
    co_await std::move(writingToken);
    setHttpToken(*token);
    auto writingId = writeUserId(userId);
    co_await std::move(writingId);
    auto settingId = setPreference(QStringLiteral("userId"), userId);
    co_await std::move(settingId);
    const std::optional<QString> username = nonEmptyText(user, QStringLiteral("username"));
    setCrashUser(userId, username);
    for (const QString& key : {QStringLiteral("avatarUrl"), QStringLiteral("displayName")}) {
        if (const auto value = nonEmptyText(user, key)) {
            auto setting = setPreference(key, *value);
            co_await std::move(setting);
        }
    }
    if (username) {
        auto setting = setPreference(QStringLiteral("username"), *username);
        co_await std::move(setting);
    }
    auto switching = switchStoreUser(userId);
    co_await std::move(switching);
    resetConnection();
    spawn(connect(*token), QStringLiteral("account connect"));
    startPushRegistration();
    auto saving = saveLoginAccount(user, userId, typedUsername, password);
    co_await std::move(saving);
    co_return userId;
}

void AccountLifecycle::startPushRegistration() const {
    try {
        if (!isPushAvailable()) {
            return;
        }
        auto registering = [](std::function<QCoro::Task<void>()> op) -> QCoro::Task<void> {
            try {
                auto running = op();
                co_await std::move(running);
            } catch (...) {
                consoleLog(QStringLiteral("[AccountLifecycle] 推送注册失败: ") + describe(std::current_exception()));
            }
        };
        spawn(registering(registerPush), QStringLiteral("push registration"));
    } catch (...) {
        consoleLog(QStringLiteral("[AccountLifecycle] 推送注册失败: ") + describe(std::current_exception()));
    }
}

QCoro::Task<void> AccountLifecycle::saveLoginAccount(QVariantMap user, QString userId, QString typedUsername,
                                                     QString password) const {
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
        auto saving = saveAccount(account);
        co_await std::move(saving);
        auto savingPassword = savePassword(userId, password);
        co_await std::move(savingPassword);
        auto recording = recordActiveSession(userId);
        co_await std::move(recording);
    } catch (...) {
        consoleLog(QStringLiteral("[AccountLifecycle] 登录账号保存失败: ") + describe(std::current_exception()));
    }
}

QCoro::Task<QStringList> AccountLifecycle::logout(bool removeSession) const {
    QStringList failures;
    std::optional<QString> userId;
    try {
        userId = getPreference(QStringLiteral("userId"));
    } catch (...) {
        failures.append(QStringLiteral("read userId: ") + describe(std::current_exception()));
    }
    if (removeSession && userId && !userId->isEmpty()) {
        auto s = step(&failures, QStringLiteral("removeActiveSession"), removeActiveSession(*userId));
        co_await std::move(s);
    }
    auto s3 = step(&failures, QStringLiteral("unregisterPush"), unregisterPush());
    co_await std::move(s3);
    auto s4 = step(&failures, QStringLiteral("removePreferences"), removePreferences(sessionPreferenceKeys()));
    co_await std::move(s4);
    auto s5 = step(&failures, QStringLiteral("clearCredentials"), clearCredentials());
    co_await std::move(s5);
    auto clearHttp = clearHttpToken;
    auto s6 = step(&failures, QStringLiteral("clearHttpToken"), runNow([clearHttp] { clearHttp(); }));
    co_await std::move(s6);
    auto clearCrash = clearCrashUser;
    auto s7 = step(&failures, QStringLiteral("clearCrashUser"), runNow([clearCrash] { clearCrash(); }));
    co_await std::move(s7);
    auto disconnectNow = disconnect;
    auto s8 = step(&failures, QStringLiteral("disconnect"), runNow([disconnectNow] { disconnectNow(); }));
    co_await std::move(s8);
    auto s9 = step(&failures, QStringLiteral("closeStore"), closeStore());
    co_await std::move(s9);
    co_return failures;
}

QCoro::Task<QStringList> logoutAccount(bool removeActiveSession) {
    // A logout shows no home shell; its callers show the login page.
    const AccountLifecycle lc = AccountLifecycle::create(std::make_shared<NoAccountShell>());
    auto running = lc.logout(removeActiveSession);
    co_return co_await std::move(running);
}

QCoro::Task<QStringList> confirmLogoutToLogin(std::shared_ptr<AccountShell> shell) {
    ChatSdk::instance();
    QStringList failures;
    const std::optional<QString> userId = PreferencesStore::backend().getString(QStringLiteral("userId"));
    if (userId && !userId->isEmpty()) {
        // Continued on failure: a session record that could not be removed
        // is pruned by the next picker run once this process ends, while a
        // logout left undone would keep the token and the database.
        auto removing = step(&failures, QStringLiteral("removePickerSession"),
                             removeActiveSessionOf(&SavedAccountsService::instance(), *userId));
        co_await std::move(removing);
    }
    auto logout = logoutAccount(true);
    failures += co_await std::move(logout);
    shell->showLoginPage();
    co_return failures;
}

QCoro::Task<QStringList> forcedLogoutTeardown(QString reason) {
    Q_UNUSED(reason);
    QStringList failures;
    const std::optional<QString> userId = PreferencesStore::backend().getString(QStringLiteral("userId"));
    if (userId && !userId->isEmpty()) {
        auto removing = step(&failures, QStringLiteral("removePickerSession"),
                             removeActiveSessionOf(&SavedAccountsService::instance(), *userId));
        co_await std::move(removing);
    }
    auto logout = logoutAccount(false);
    failures += co_await std::move(logout);
    co_return failures;
}

void routeForcedLogoutReason(const QString& reason, AccountShell& shell) {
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
    SecureStorage::instance().writeUserId(userId);
    removeLegacyPreference(QString::fromLatin1(SecureStorage::kLegacyUserId));
    co_return;
}

QCoro::Task<void> persistUserInfo(QVariantMap user) {
    ChatSdk::instance();
    try {
        const auto pick = [&user](const char* a, const char* b) -> QString {
            QVariant value = user.value(QLatin1String(a));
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
        co_return legacy;
    }
    SecureStorage::instance().writeUserId(*legacy);
    removeLegacyPreference(QString::fromLatin1(SecureStorage::kLegacyUserId));
    co_return legacy;
}

bool updateSavedPasswordsAfterChange(const QString& userId, const QString& newPassword) {
    bool allUpdated = true;
    for (AccountFileStore* store : {static_cast<AccountFileStore*>(&SavedAccountsService::instance()),
                                    static_cast<AccountFileStore*>(&SavedAccountStore::instance())}) {
        try {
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
    if (success.typeId() == QMetaType::Bool && success.toBool()) {
        const std::optional<QString> userId = PreferencesStore::backend().getString(QStringLiteral("userId"));
        if (userId && !userId->isEmpty()) {
            updateSavedPasswordsAfterChange(*userId, newPassword);
        }
    }
    co_return result;
}

namespace {

QCoro::Task<void> teardownForWs(QString reason) {
    auto teardown = forcedLogoutTeardown(reason);
    co_await std::move(teardown);
}

}  // namespace

void wireAccount(WsClient* client) {
    WsClient* ws = client ? client : &WsClient::instance();
    ws->setForcedLogoutTeardown(teardownForWs);
    // Once per client: a second wiring must not persist every event twice.
    const char* wired = "qvAccountWired";
    if (ws->property(wired).toBool()) {
        return;
    }
    ws->setProperty(wired, true);
    QObject::connect(ws, &WsClient::userInfoEvent, ws, [](const QVariantMap& event) {
        if (event.value(QStringLiteral("type")).toString() != QLatin1String("userInfo")) {
            return;
        }
        const QVariant data = event.value(QStringLiteral("data"));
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
    QObject::connect(&client, &WsClient::forceLogoutEvent, &client,
                     [shell](const QString& reason) { routeForcedLogoutReason(reason, *shell); });
}

}  // namespace qv
