#include "core/net/node_preferences.h"

#include "core/sdk/preferences_store.h"

namespace qv::node_prefs {

QCoro::Task<std::optional<QString>> readText(QString key) {
    try {
        co_return co_await prefsGetString(key);
    } catch (const PreferencesTypeError&) {
        co_return std::nullopt;
    }
}

}  // namespace qv::node_prefs
