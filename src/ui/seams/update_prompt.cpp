/*
 * Drives the version label and the update checks behind it. When the component completes, two
 * independent tasks start: one reads the app version, the other checks quietly for an update and
 * only raises a flag. A manual check also reports its outcome, through a toast or through the
 * shared UpdatePrompt. Each task takes a life token before it suspends and tests it before
 * touching members, since the label may be destroyed meanwhile.
 */
#include "ui/seams/update_prompt.h"

#include <QJSEngine>

#include "core/base/spawn.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"
#include "ui/kit/desktop_platform.h"

namespace qv::ui {
namespace {
// Takes the pointer by value so that the coroutine frame keeps the service alive while check() is
// pending. Without a service the result is nullopt, as if nothing had been learned.
QCoro::Task<std::optional<QVariantMap>> checkWith(std::shared_ptr<UpdateCheck> updates) {
    if (!updates) co_return std::nullopt;
    co_return co_await updates->check();
}
}  // namespace

UpdatePrompt& UpdatePrompt::instance() {
    static UpdatePrompt* prompt = new UpdatePrompt(nullptr);  // lives for the process
    return *prompt;
}

UpdatePrompt* UpdatePrompt::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

UpdatePrompt::UpdatePrompt(QObject* parent) : QObject(parent) {}

VersionLabelState::VersionLabelState(QObject* parent) : QObject(parent) {}

void VersionLabelState::componentComplete() {
    spawn(loadVersion(), QStringLiteral("version label"));
    spawn(checkOnOpen(serviceOf(&PageServices::updates, nullptr, this)), QStringLiteral("update check on open"));
}

QCoro::Task<void> VersionLabelState::loadVersion() {
    const auto alive = guard_.token();
    const std::shared_ptr<AppVersion> version = serviceOf(&PageServices::appVersion, nullptr, this);
    if (!version) co_return;
    const AppVersionInfo info = co_await version->read();
    if (!alive || info.version.isEmpty()) co_return;
    // Version 2.1 with build 30 reads 2.1(30).
    versionLabel_ = info.version + QLatin1Char('(') + info.buildNumber + QLatin1Char(')');
    Q_EMIT changed();
}

QCoro::Task<void> VersionLabelState::checkOnOpen(std::shared_ptr<UpdateCheck> updates) {
    const auto alive = guard_.token();
    const std::optional<QVariantMap> info = co_await checkWith(std::move(updates));
    // A map without "hasUpdate" yields an invalid QVariant, which differs from true and so counts
    // as no update. This path stays silent and leaves the flag as it was.
    if (!alive || !info || info->value(QStringLiteral("hasUpdate")) != QVariant(true)) co_return;
    hasUpdate_ = true;
    Q_EMIT changed();
}

void VersionLabelState::checkManually() {
    spawn(checkManuallyTask(serviceOf(&PageServices::updates, nullptr, this)), QStringLiteral("manual update check"));
}

QCoro::Task<void> VersionLabelState::checkManuallyTask(std::shared_ptr<UpdateCheck> updates) {
    const auto alive = guard_.token();
    const std::optional<QVariantMap> info = co_await checkWith(std::move(updates));
    if (!alive) co_return;
    if (!info || info->value(QStringLiteral("hasUpdate")) != QVariant(true)) {
        // Clears a flag that an earlier check may have raised, so the label and the toast agree.
        hasUpdate_ = false;
        Q_EMIT changed();
        AppToast::instance().show(QStringLiteral("当前已是最新版本"), AppToast::Info);
        co_return;
    }
    hasUpdate_ = true;
    Q_EMIT changed();
    UpdatePrompt::instance().show(*info);
}

}  // namespace qv::ui
