/*
 * Keeps two process-wide on/off values that QML and C++ share through instance() and create(). The
 * youth mode value is filled from the preferences by load() and written back by setEnabled(); the
 * debug value stays in memory. Both signal only on a real change.
 */
#include "ui/seams/youth_mode_service.h"

#include <QJSEngine>

#include "core/sdk/preferences_store.h"

namespace qv::ui {
namespace {

const QString kYouthModeKey = QStringLiteral("youthModeEnabled");

}  // namespace

YouthModeService& YouthModeService::instance() {
    static YouthModeService* service = new YouthModeService(nullptr);  // lives for the process
    return *service;
}

YouthModeService* YouthModeService::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would take ownership and delete the object with itself, while
    // instance() still hands it out.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

YouthModeService::YouthModeService(QObject* parent) : QObject(parent) {}

QCoro::Task<void> YouthModeService::load() {
    auto alive = guard_.token();
    const std::optional<bool> stored = co_await prefsGetBool(kYouthModeKey);
    // The service may be gone after the wait, so the token is checked before a member is touched.
    if (!alive) {
        co_return;
    }
    const bool value = stored.value_or(false);
    if (value != enabled_) {
        enabled_ = value;
        Q_EMIT enabledChanged();
    }
}

QCoro::Task<void> YouthModeService::setEnabled(bool value) {
    if (value == enabled_) {
        co_return;
    }
    enabled_ = value;
    Q_EMIT enabledChanged();
    // No member is used after this wait, so no token is taken.
    co_await prefsSetBool(kYouthModeKey, value);
}

DebugEntrySwitch& DebugEntrySwitch::instance() {
    static DebugEntrySwitch* entry = new DebugEntrySwitch(nullptr);  // lives for the process
    return *entry;
}

DebugEntrySwitch* DebugEntrySwitch::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

DebugEntrySwitch::DebugEntrySwitch(QObject* parent) : QObject(parent) {}

void DebugEntrySwitch::setDebugEntryVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    Q_EMIT debugEntryVisibleChanged();
}

}  // namespace qv::ui
