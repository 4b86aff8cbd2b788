/*
 * Answers who is signed in, and with which token, from the preferences and the secure storage;
 * signInUserId() reconciles the two, because userId() reads the preference alone.
 */
#include "im/ws/session_credentials.h"

#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"

namespace qv {

QString StoredSessionCredentials::userId() {
    return PreferencesStore::backend().getString(QStringLiteral("userId")).value_or(QString());
}

QCoro::Task<QString> StoredSessionCredentials::signInUserId() {
    // Named tasks: this compiler leaks the frame of a temporary task whose
    // await ends in an exception.
    auto read = prefsGetString(QStringLiteral("userId"));
    const std::optional<QString> prefsValue = co_await std::move(read);
    const QString prefsUserId = prefsValue.value_or(QString());
    const QString storedUserId = loadUserId().value_or(QString());
    const QString userId = !storedUserId.isEmpty() ? storedUserId : prefsUserId;
    // The write is skipped when both agree, when the preference itself supplied the id, or when
    // neither has one.
    if (!userId.isEmpty() && userId != prefsUserId) {
        auto write = prefsSetString(QStringLiteral("userId"), userId);
        co_await std::move(write);
    }
    co_return userId;
}

std::optional<QString> StoredSessionCredentials::token() { return loadTokenWithLegacyMigration(); }

}  // namespace qv
