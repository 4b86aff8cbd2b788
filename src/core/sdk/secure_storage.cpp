/*
 * Keeps the account's token and user id in the platform's protected store, under names that carry
 * the instance's key prefix. A read that finds nothing there falls back to the plain preference of
 * the same name and moves it over. Writes and deletes also drop that plain copy, so a later read
 * cannot pick up a stale value. The free functions forward to the singleton, and the token has one
 * more fallback, an older preference name.
 */
#include "core/sdk/secure_storage.h"

#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "platform/platform.h"

namespace qv {

using platform::Platform;

SecureStorage& SecureStorage::instance() {
    static SecureStorage storage;
    return storage;
}

std::string SecureStorage::scopedName(const QString& name) const {
    // The scope is acquired before its prefix is asked for. Reads, writes and removals all build
    // their names here, so they meet on the same entry.
    InstanceScope& scope = InstanceScope::instance();
    scope.acquire();
    return (scope.keyPrefix() + name).toStdString();
}

std::optional<QString> SecureStorage::readEntry(const QString& name) {
    if (auto value = Platform::instance().protectedStore().read(scopedName(name))) {
        return QString::fromStdString(*value);
    }
    PreferencesBackend& prefs = PreferencesBackend::instance();
    if (auto plain = prefs.getString(name)) {
        // Write first, remove second: if the protected write throws, the plain entry is still
        // there for the next read.
        Platform::instance().protectedStore().write(scopedName(name), plain->toStdString());
        prefs.remove(name);
        return plain;
    }
    return std::nullopt;
}

void SecureStorage::writeEntry(const QString& name, const QString& value) {
    Platform::instance().protectedStore().write(scopedName(name), value.toStdString());
    PreferencesBackend& prefs = PreferencesBackend::instance();
    if (prefs.getKeys().contains(name)) {
        prefs.remove(name);
    }
}

void SecureStorage::deleteEntry(const QString& name) {
    Platform::instance().protectedStore().remove(scopedName(name));
    PreferencesBackend& prefs = PreferencesBackend::instance();
    // A plain copy left behind would be found by the next readEntry and written back, undoing the
    // deletion.
    if (prefs.getKeys().contains(name)) {
        prefs.remove(name);
    }
}

void SecureStorage::writeToken(const QString& token) { writeEntry(QLatin1String(kTokenEntry), token); }
std::optional<QString> SecureStorage::readToken() { return readEntry(QLatin1String(kTokenEntry)); }
void SecureStorage::deleteToken() { deleteEntry(QLatin1String(kTokenEntry)); }
void SecureStorage::writeUserId(const QString& userId) { writeEntry(QLatin1String(kUserIdEntry), userId); }
std::optional<QString> SecureStorage::readUserId() { return readEntry(QLatin1String(kUserIdEntry)); }
void SecureStorage::deleteUserId() { deleteEntry(QLatin1String(kUserIdEntry)); }

void SecureStorage::clear() {
    deleteToken();
    deleteUserId();
}

void SecureStorage::forgetPreviousHolder() {
    // Only the protected entries: the preferences are not open yet, and the
    // start-up must not open them before their recovery has run.
    for (const char* name : {kTokenEntry, kUserIdEntry}) {
        // The try sits inside the loop, so a failure on the token does not keep the user id from
        // being removed.
        try {
            Platform::instance().protectedStore().remove(scopedName(QLatin1String(name)));
        } catch (const std::exception& e) {
            debugConsolePrint(QStringLiteral("[SecureStorage] cannot clear ") + QLatin1String(name) +
                              QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
}

void saveToken(const QString& token) { SecureStorage::instance().writeToken(token); }
std::optional<QString> loadToken() { return SecureStorage::instance().readToken(); }
void saveUserId(const QString& userId) { SecureStorage::instance().writeUserId(userId); }
std::optional<QString> loadUserId() { return SecureStorage::instance().readUserId(); }

std::optional<QString> loadTokenWithLegacyMigration() {
    ChatSdk::instance();
    std::optional<QString> token = loadToken();
    // An empty stored token counts as missing and lets the legacy entry be tried.
    if (token && !token->isEmpty()) {
        return token;
    }
    std::optional<QString> legacy = readLegacyPreference(QLatin1String(SecureStorage::kLegacyToken));
    if (!legacy || legacy->isEmpty()) {
        return legacy;
    }
    ChatSdk::instance();
    // Saved before the legacy entry goes, so a save that throws loses nothing and the next call
    // tries again.
    saveToken(*legacy);
    removeLegacyPreference(QLatin1String(SecureStorage::kLegacyToken));
    return legacy;
}

}  // namespace qv
