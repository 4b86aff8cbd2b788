/*
 * Writes real numbers to the preferences backend as text and parses them back.
 */
#include "core/boot/real_preference.h"

#include "core/sdk/preferences_store.h"

namespace qv {

QCoro::Task<std::optional<double>> prefsGetReal(QString key) {
    const std::optional<QString> text = PreferencesStore::backend().getString(key);
    if (!text) {
        co_return std::nullopt;
    }
    bool ok = false;
    const double value = text->toDouble(&ok);
    co_return ok ? std::optional<double>(value) : std::nullopt;
}

QCoro::Task<void> prefsSetReal(QString key, double value) {
    // 17 significant digits bring any finite double back unchanged: 0.1 is stored as
    // "0.10000000000000001".
    PreferencesStore::backend().setString(key, QString::number(value, 'g', 17));
    co_return;
}

}  // namespace qv
