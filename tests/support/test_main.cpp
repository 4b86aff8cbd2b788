#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/test_support.h"

// Tests that need a GUI application create it themselves (QV_TEST_GUI_MAIN).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
