/*
 * Keeps the process-wide font scale in step with its stored preference. Both load() and setScale()
 * are coroutines that suspend on the preference store, then change scale_ and emit scaleChanged(),
 * so the value in memory moves only after the store has answered.
 */
#include "ui/seams/font_scale_store.h"

#include <QJSEngine>

#include "core/base/spawn.h"
#include "core/boot/real_preference.h"

namespace qv::ui {
namespace {

const QString kScaleKey = QStringLiteral("fontSizeScale");

}  // namespace

FontScaleStore& FontScaleStore::instance() {
    static FontScaleStore* store = new FontScaleStore(nullptr);  // lives for the process
    return *store;
}

FontScaleStore* FontScaleStore::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could take ownership of the shared instance and delete it.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

FontScaleStore::FontScaleStore(QObject* parent) : QObject(parent) {}

QCoro::Task<void> FontScaleStore::load() {
    // Taken before suspending: after the co_await the store may be gone, and the token is checked
    // before any member is touched.
    auto alive = guard_.token();
    const std::optional<double> stored = co_await prefsGetReal(kScaleKey);
    if (!alive || !stored || *stored == scale_) {
        co_return;
    }
    scale_ = *stored;
    Q_EMIT scaleChanged();
}

QCoro::Task<void> FontScaleStore::setScale(double scale) {
    if (scale == scale_) {
        co_return;
    }
    auto alive = guard_.token();
    co_await prefsSetReal(kScaleKey, scale);
    if (!alive) {
        co_return;
    }
    scale_ = scale;
    Q_EMIT scaleChanged();
}

void FontScaleStore::requestScale(double scale) { spawn(setScale(scale), QStringLiteral("font scale")); }

}  // namespace qv::ui
