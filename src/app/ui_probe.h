#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSocketNotifier>

namespace qv::app {

// A line protocol on standard input for tests that drive the real binary
// (started with --ui-probe): "find <objectName>" answers "found" or
// "missing" (visible items of the shown window only), "click <objectName>" presses and releases
// the mouse on the item's centre, "grab <path>" saves the window, "quit"
// ends the application. Each answer is one line on standard output.
class UiProbe : public QObject {
public:
    explicit UiProbe(QQuickWindow* window);

private:
    void readCommands();
    QString handle(const QString& line);

    QPointer<QQuickWindow> window_;
    QSocketNotifier notifier_;
    QByteArray pending_;
};

}  // namespace qv::app
