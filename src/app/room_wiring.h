#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QQuickItem;

namespace qv::app {

// What the wiring of calls and of meetings shares: a room's full page on
// the root navigator, its floating window over the whole window, and the
// signed-in user's id.

// Pushes the page at url on the root navigator with the slide-fade route;
// null when there is no navigator or the page could not be made.
QQuickItem* pushRoomPage(const QUrl& url);
// Pops the root navigator until page is gone, so that the pages pushed
// above it (a chat opened from the floating window, a share picker) go
// with it; nothing when page is already gone.
void popRoomPage(QPointer<QQuickItem> page);
// Makes the floating window at url in the navigator's context, on top of
// the window's content; null when there is no window or it does not load
// (the error is logged under the tag).
QQuickItem* createFloatingWindow(const QUrl& url, const QString& consoleTag);

// The signed-in user's id from the preferences, restored there from
// protected storage when missing (the restore is logged under the tag).
QCoro::Task<QString> restoreOwnUserId(QString consoleTag);

}  // namespace qv::app
