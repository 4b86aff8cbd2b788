// A window of known items driven by the UI probe, for the probe's own test:
// the QML file named on the command line, shown offscreen, with the probe
// reading standard input as in the client.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <cstdio>

#include "app/ui_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_probe_scene <scene.qml>\n");
        return 2;
    }
    QQmlApplicationEngine engine;
    engine.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    qv::app::UiProbe probe(window);
    return app.exec();
}
