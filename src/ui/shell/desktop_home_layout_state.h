#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "ui/kit/detail_pane_controller.h"

namespace qv::ui {

class PageServices;

// The text of a count badge: the count, or "99+" from 100 on.
class BadgeText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QString of(int count);
};

// The wide home screen's own state: the selected tab and the detail pane's
// controller, which is also the process's current one while this lives.
class DesktopHomeLayoutState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(qv::ui::DetailPaneController* controller READ controller CONSTANT)

public:
    // From QML: the account switcher of its engine.
    explicit DesktopHomeLayoutState(QObject* parent = nullptr);
    // Tests: the switcher of the services handed.
    explicit DesktopHomeLayoutState(PageServices* services, QObject* parent = nullptr);
    ~DesktopHomeLayoutState() override;

    int selectedTab() const { return selectedTab_; }
    DetailPaneController* controller() { return &controller_; }

    // Another tab empties the pane; the same tab again changes nothing.
    Q_INVOKABLE void selectTab(int index);
    // Escape: two or more pages go back by one, a single page leaves the
    // empty pane, none does nothing.
    Q_INVOKABLE void escapePressed();
    Q_INVOKABLE void openSecondInstance();
    // "切换账号" at once; "退出登录" once its confirmation said "退出".
    Q_INVOKABLE void logoutToLogin();

Q_SIGNALS:
    void selectedTabChanged();

private:
    PageServices* services_ = nullptr;
    int selectedTab_ = 0;
    DetailPaneController controller_;
};

}  // namespace qv::ui
