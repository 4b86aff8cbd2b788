// The yardsticks of the client's start-up and memory: a Qt Quick window of
// the client's size that shows two lines of Chinese text, one regular and
// one bold (so it pays for the CJK fonts any Chinese interface pays for),
// and nothing else; or, given a QML file, that file's window (the drawing
// yardstick of the first window, bench/consent_yardstick.qml). It answers
// "found" on stdout once its first frame is on screen, and stays until
// "quit" or the end of stdin, so that a benchmark can read its memory and
// CPU time at that moment.
//
//   qv_empty_quick_window [file.qml]

#include <unistd.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    const QStringList args = app.arguments();
    if (args.size() > 1) {
        engine.load(QUrl::fromLocalFile(args.at(1)));
    } else {
        engine.loadData(
            QByteArrayLiteral("import QtQuick\n"
                              "Window {\n"
                              "  visible: true; width: 1200; height: 800; color: \"white\"\n"
                              "  Column {\n"
                              "    anchors.centerIn: parent; spacing: 12\n"
                              "    Text { text: \"欢迎使用，请先阅读并同意隐私政策\"; font.pixelSize: 16 }\n"
                              "    Text { text: \"同意并继续\"; font.pixelSize: 16; font.bold: true }\n"
                              "  }\n"
                              "}\n"));
    }
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            std::fputs("found\n", stdout);
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 || QByteArray(buffer, static_cast<int>(n)).contains("quit")) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
