#pragma once

// The main window for the toasts' tests: none to follow, each raise counted.

#include "ui/shell/desktop_notification_service.h"

namespace qv::test {

class FakeNotifiedWindow : public ui::NotifiedWindow {
public:
    int shows = 0;
    QWindow* window() override { return nullptr; }
    void showWindow() override { ++shows; }
};

}  // namespace qv::test
