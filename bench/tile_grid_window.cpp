// The yardstick of the meeting stage's frame time: a window of the client's
// size holding a grid of plain rectangles of the stage's tile size, each
// changing its colour 15 times a second (as each tile of the stage gets a
// new picture), driven by the client's own UI probe on standard input.
//
//   qv_tile_grid_window [--tiles N] [--columns C] [--tile WxH] [--gap G] [--margin M] [--fps F]

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/ui_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const QStringList tile = option(QStringLiteral("--tile"), QStringLiteral("270x270")).split(u'x');
    const int fps = std::max(1, option(QStringLiteral("--fps"), QStringLiteral("15")).toInt());
    // Each rectangle has a timer of its own, started at a different moment,
    // as the members' cameras are not in step.
    const QString qml =
        QStringLiteral(
            "import QtQuick\nWindow { objectName: \"tileGridWindow\"; visible: true; width: 1200; height: 800;"
            " color: \"#1A1A2E\";"
            " Grid { objectName: \"tileGrid\"; x: %5; y: %5; columns: %2; spacing: %6;"
            " Repeater { model: %1; delegate: Rectangle { required property int index; width: %3; height: %4;"
            " property bool lit: false; color: lit ? Qt.rgba(0.3 + index * 0.1, 0.3, 0.6, 1) : Qt.rgba(0.2, 0.2 + "
            "index * 0.1, 0.4, 1);"
            " Timer { id: tick; interval: %7; repeat: true; onTriggered: parent.lit = !parent.lit }"
            " Timer { interval: 1 + index * %7 / %1; running: true; onTriggered: tick.start() } } } } }")
            .arg(option(QStringLiteral("--tiles"), QStringLiteral("7")).toInt())
            .arg(option(QStringLiteral("--columns"), QStringLiteral("4")).toInt())
            .arg(tile.value(0).toDouble())
            .arg(tile.value(1).toDouble())
            .arg(option(QStringLiteral("--margin"), QStringLiteral("20")).toDouble())
            .arg(option(QStringLiteral("--gap"), QStringLiteral("12")).toDouble())
            .arg(1000 / fps);
    QQmlApplicationEngine engine;
    engine.loadData(qml.toUtf8());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    qv::app::UiProbe probe(window);
    return app.exec();
}
