/*
 * Helpers for the maintenance views: copying text, opening files and update links, and placing a
 * draggable button within its window. Opening and updating are handed to spawn and report nothing
 * back to the caller.
 */
#include "features/settings/qml/maintenance_pages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>

#include "core/base/spawn.h"
#include "features/settings/code_push_updater.h"
#include "features/settings/update_info.h"
#include "ui/kit/external_url.h"
#include "ui/kit/desktop_platform.h"

namespace qv::settings {
namespace {
constexpr double kButton = 40;
constexpr double kEdge = 4;
}  // namespace

bool MaintenancePages::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    // Reading the text back tells whether the clipboard really took it.
    return clipboard->text() == text;
}

void MaintenancePages::openWithSystem(const QString& path) {
    // A static helper of the views, without an engine to find services on:
    // the desktop's own shell.
    spawn(
        [](QString path) -> QCoro::Task<void> {
            // The shell and the path parameter live in the coroutine's frame, so both last until
            // the awaited call ends.
            ui::SystemDesktopShell shell;
            co_await shell.openFileWithShell(path, std::nullopt);
        }(path),
        QStringLiteral("open file"));
}

QPointF MaintenancePages::clampDrag(double x, double y, double width, double height) {
    // std::clamp needs an upper bound not below the lower one. In a window 30 high, 30 - 40 - 4
    // gives -14, which is raised to 4.
    const double maxX = std::max(0.0, width - kButton);
    const double maxY = std::max(kEdge, height - kButton - kEdge);
    return {std::clamp(x, 0.0, maxX), std::clamp(y, kEdge, maxY)};
}

QPointF MaintenancePages::snapToSide(double x, double y, double width) {
    // With a width of 400, x = 199 settles at 4 and x = 200 at 356.
    return {x < width / 2 ? kEdge : width - kButton - kEdge, y};
}

void MaintenancePages::runInAppUpdate() {
    spawn(CodePushUpdater::instance().checkAndApply(), QStringLiteral("code push"));
}

void MaintenancePages::openUpdateLink(const QString& url) const {
    if (!isOpenableUpdateLink(url.trimmed())) return;
    spawn(ui::openExternalUrl(url.trimmed(), ui::urlOpenerFor(nullptr, this)), QStringLiteral("update link"));
}

}  // namespace qv::settings
