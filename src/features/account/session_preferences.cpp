/*
 * Passes a session's reads, writes and removals on to the process-wide preferences store.
 */
#include "features/account/session_preferences.h"

#include "core/sdk/preferences_store.h"

namespace qv {

std::optional<QString> StoredSessionPreferences::preference(QString key) {
    return PreferencesStore::backend().getString(key);
}

QCoro::Task<void> StoredSessionPreferences::setPreference(QString key, QString value) {
    return prefsSetString(std::move(key), std::move(value));
}

// Has no suspension point, so the keys are removed before the caller gets the finished task.
QCoro::Task<void> StoredSessionPreferences::removePreferences(QStringList keys) {
    for (const QString& key : keys) {
        PreferencesStore::backend().remove(key);
    }
    co_return;
}

}  // namespace qv
