/*
 * Holds the single badge object that C++ reaches through instance() and QML through create(). The
 * setters signal only real changes, so writing the same value again does not re-evaluate bindings.
 */
#include "ui/seams/moments_badge.h"

#include <QJSEngine>

namespace qv::ui {

MomentsBadge& MomentsBadge::instance() {
    static MomentsBadge* badge = new MomentsBadge(nullptr);  // lives for the process
    return *badge;
}

MomentsBadge* MomentsBadge::create(QQmlEngine*, QJSEngine*) {
    // The engine must not delete an object that C++ code keeps using.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

MomentsBadge::MomentsBadge(QObject* parent) : QObject(parent) {}

void MomentsBadge::setUnreadCount(int count) {
    if (count == unreadCount_) {
        return;
    }
    unreadCount_ = count;
    Q_EMIT unreadCountChanged();
}

void MomentsBadge::setHasNew(bool hasNew) {
    if (hasNew == hasNew_) {
        return;
    }
    hasNew_ = hasNew;
    Q_EMIT hasNewChanged();
}

void MomentsBadge::resetForTests() {
    setUnreadCount(0);
    setHasNew(false);
    latestTimestamp_ = 0;
}

}  // namespace qv::ui
