/*
 * Forwards the storage interface to the process-wide secure store, the client's preferences and
 * the legacy preference reader, holding no state of its own; plain entries come back as the
 * preference call's task, the others as direct results.
 */
#include "media/media_key_storage.h"

#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"

namespace qv {

std::optional<QString> DeviceMediaKeyStorage::readProtected(const QString& name) {
    return SecureStorage::instance().readEntry(name);
}

void DeviceMediaKeyStorage::writeProtected(const QString& name, const QString& text) {
    SecureStorage::instance().writeEntry(name, text);
}

QCoro::Task<std::optional<QString>> DeviceMediaKeyStorage::readPlain(QString key) { return prefsGetString(key); }

QCoro::Task<void> DeviceMediaKeyStorage::removePlain(QString key) { return prefsRemove(key); }

std::optional<QString> DeviceMediaKeyStorage::readLegacy(const QString& key) { return readLegacyPreference(key); }

}  // namespace qv
