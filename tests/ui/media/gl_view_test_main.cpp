#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <csignal>
#include <cstdio>

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>

// Views drawn through OpenGL. The offscreen platform has an OpenGL context
// only on an X server (its GLX path; Mesa's software rasteriser draws), so
// the tests start a private virtual X server of their own and render
// offscreen against it with the OpenGL scene graph.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QProcess xserver;
    xserver.setProgram(QStringLiteral("Xvfb"));
    xserver.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("640x480x24")});
    xserver.setProcessChannelMode(QProcess::SeparateChannels);
    xserver.setStandardErrorFile(QProcess::nullDevice());
    // The server goes with the test process, also when that one dies.
    xserver.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    xserver.start();
    QByteArray display;
    while (!display.contains('\n') && xserver.waitForReadyRead(10000)) {
        display += xserver.readAllStandardOutput();
    }
    if (!display.contains('\n')) {
        std::fprintf(stderr, "gl view tests: the virtual X server (Xvfb) did not start\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + display.trimmed());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform does not claim OpenGL, so the scene graph
    // would pick its software renderer unless asked for the hardware one.
    qputenv("QT_QUICK_BACKEND", "rhi");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    xserver.terminate();
    xserver.waitForFinished(5000);
    return result;
}
