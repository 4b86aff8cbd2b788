/*
 * Reads the stored password on each check and falls back to the build's default code only when the
 * store returns no value at all.
 */
#include "features/settings/youth_mode_password.h"

#include "core/sdk/preferences_store.h"

namespace qv {

QString youthModeDefaultCode() { return QStringLiteral(QV_YOUTH_MODE_DEFAULT_CODE); }

QCoro::Task<bool> verifyYouthModePassword(QString entered) {
    auto reading = prefsGetString(QStringLiteral("youthModePassword"));
    const std::optional<QString> stored = co_await std::move(reading);
    co_return entered == (stored ? *stored : youthModeDefaultCode());
}

}  // namespace qv
