#include <gtest/gtest.h>
#include <QGuiApplication>

// View tests need a GUI application: offscreen, with the software scene
// graph so that window grabs work without a GPU.
#include "core/base/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
// Full stacks through Qt's libraries (built without frame pointers), so that
// the suppressions of Qt's own leaks in tests/lsan.supp can match.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
