#pragma once

// What ending the program does and whether a root view is up, for tests.

#include "ui/shell/desktop_window_service.h"

namespace qv::test {

// Counts the ends of the program; neither the window nor the event loop is
// touched.
class FakeProgramExit final : public ui::ProgramExit {
public:
    void endProgram(QQuickWindow*) override { ++quits; }
    int quits = 0;
};

// Answers whether a root view's navigator is up as the test sets it.
class FakeRootNavigatorPresence final : public ui::RootNavigatorPresence {
public:
    bool rootNavigatorShown() override { return shown; }
    bool shown = true;
};

}  // namespace qv::test
