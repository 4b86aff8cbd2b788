// The yardstick of the client's cold start: an empty Qt Quick window of the
// client's size, in an application object of the same kind, that quits as
// soon as its first frame is on screen.

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\nWindow { visible: true; width: 1200; height: 800; color: \"white\" }"));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] { QCoreApplication::quit(); },
                     Qt::QueuedConnection);
    return app.exec();
}
