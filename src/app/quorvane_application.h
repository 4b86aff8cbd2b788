#pragma once

#include <QApplication>

namespace qv::app {

// The UI toolkit's application binding (with widget support, which the tray
// icon's menu needs). An exception that escapes an event
// handler is the process's uncaught error: it goes to the uncaught-error hook
// instead of ending the process.
class QuorvaneApplication final : public QApplication {
public:
    QuorvaneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Routes the toolkit's own error reports (critical Qt messages, QML errors)
// to the framework-error hook, and a terminate to the uncaught-error hook.
void installToolkitErrorRouting();

}  // namespace qv::app
