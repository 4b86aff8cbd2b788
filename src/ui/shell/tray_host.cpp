/*
 * Puts up the tray icon and turns its menu entries and clicks into the caller's two callbacks.
 * Setup first checks for widget support and a tray, then loads the icon, stores the callbacks and
 * wires the menu. The host owns menu and icon, so destroying it takes both down.
 */
#include "ui/shell/tray_host.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace qv::ui {
namespace {

const char* kIconResource = ":/qt-project.org/imports/Quorvane/Kit/assets/logo_rounded.png";

class SystemTrayHost final : public TrayHost {
public:
    // The checks come before any member is set, so a false return or a throw leaves the host
    // unchanged.
    bool setUp(const QString& tooltip, Actions actions) override {
        // The menu is a widget: without a QApplication there is none.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !QSystemTrayIcon::isSystemTrayAvailable()) {
            return false;
        }
        const QIcon icon(QString::fromLatin1(kIconResource));
        if (icon.isNull()) {
            throw std::runtime_error("the tray icon resource is missing");
        }
        actions_ = std::move(actions);
        menu_ = std::make_unique<QMenu>();
        QAction* show = menu_->addAction(QStringLiteral("显示窗口"));
        show->setObjectName(QStringLiteral("show_window"));
        menu_->addSeparator();
        QAction* exit = menu_->addAction(QStringLiteral("退出"));
        exit->setObjectName(QStringLiteral("exit_app"));
        QObject::connect(show, &QAction::triggered, [this] { actions_.showWindow(); });
        QObject::connect(exit, &QAction::triggered, [this] { actions_.exitApp(); });

        icon_ = std::make_unique<QSystemTrayIcon>(icon);
        icon_->setToolTip(tooltip);
        icon_->setContextMenu(menu_.get());
        QObject::connect(icon_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
            // A right click arrives as Context and is left to the menu.
            if (reason == QSystemTrayIcon::Trigger) {
                actions_.showWindow();
            }
        });
        icon_->show();
        return true;
    }

private:
    Actions actions_;
    // Declared before icon_ and so destroyed after it: setContextMenu takes no ownership, and the
    // icon must not outlive its menu.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace

std::unique_ptr<TrayHost> TrayHost::createSystem() { return std::make_unique<SystemTrayHost>(); }

}  // namespace qv::ui
