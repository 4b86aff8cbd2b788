#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSocketNotifier>

namespace qv::app {

// A line protocol on standard input for tests that drive the real binary
// (started with --ui-probe): "find <objectName>" answers "found" or
// "missing" (visible items of the shown window only), "click <objectName>" presses and releases
// the mouse on the item's centre, "grab <path>" saves the window, "wait
// <objectName>" answers "found" once the item is visible and a frame with it
// has been drawn (or "missing" after 30 s; later lines wait for it),
// "resize <width> <height>" sizes the window, "rss"
// answers the resident memory in KiB, "quit" ends the application. Each
// answer is one line on standard output.
class UiProbe : public QObject {
public:
    explicit UiProbe(QQuickWindow* window);

private:
    void readCommands();
    void processLines();
    QString handle(const QString& line);
    void pollWait();
    void answer(const QString& text);

    QString waitingFor_;
    qint64 waitDeadline_ = 0;
    QMetaObject::Connection frameConnection_;

    QPointer<QQuickWindow> window_;
    QSocketNotifier notifier_;
    QByteArray pending_;
};

}  // namespace qv::app
