#include <gtest/gtest.h>
#include <QGuiApplication>

// View tests need a GUI application: offscreen, with the software scene
// graph so that window grabs work without a GPU.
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
