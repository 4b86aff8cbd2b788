// The yardstick of the conversation list's scrolling and of the home
// shell's memory: a window of the client's size holding a bare ListView of
// plain rows (one line of text each, the tile's height), or nothing at all
// with --empty, driven by the client's own UI probe on standard input.
// --text-area adds a plain TextArea named like the chat's input along the
// bottom, the yardstick of a keystroke. --popup makes a right click on a
// row open a plain Popup (its content "barePopup": a white panel of ten
// text rows over a 30 % veil, fading in over 200 ms; a tap on the veil,
// "barePopupVeil", closes it), the yardstick of a message's menu.
//
//   qv_bare_list_window [--rows N] [--list-size WxH] [--row-height H] [--empty] [--text-area] [--popup]

#include <algorithm>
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
    const int rows = option(QStringLiteral("--rows"), QStringLiteral("10000")).toInt();
    const QStringList size = option(QStringLiteral("--list-size"), QStringLiteral("1200x800")).split(u'x');
    const int rowHeight = std::max(1, option(QStringLiteral("--row-height"), QStringLiteral("72")).toInt());
    const QString list =
        QStringLiteral(
            "ListView { objectName: \"conversationList\"; width: %1; height: %2; clip: true; model: %3;"
            " reuseItems: true;"
            " delegate: Rectangle { required property int index; width: ListView.view.width; height: %5;"
            " Text { x: 68; y: 14; text: \"Row \" + parent.index; font.pixelSize: 16 }"
            " %4 } }")
            .arg(size.value(0).toInt())
            .arg(size.value(1).toInt())
            .arg(rows)
            .arg(args.contains(QStringLiteral("--popup"))
                     ? QStringLiteral("MouseArea { anchors.fill: parent; acceptedButtons: Qt.RightButton;"
                                      " onClicked: barePopup.open() }")
                     : QString())
            .arg(rowHeight);
    const QString input = QStringLiteral(
        "TextArea { objectName: \"composerInput\"; anchors { left: parent.left; right: parent.right;"
        " bottom: parent.bottom } height: 96; wrapMode: TextEdit.Wrap; font.pixelSize: 15 }");
    const QString popup = QStringLiteral(
        "Popup { id: barePopup; parent: Overlay.overlay; x: 0; y: 0;"
        " width: parent.width; height: parent.height; modal: true; padding: 0; background: null;"
        " enter: Transition { NumberAnimation { property: \"opacity\"; from: 0; to: 1; duration: 200 } }"
        " contentItem: Item { objectName: \"barePopup\"; Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, "
        "0.3) }"
        " MouseArea { objectName: \"barePopupVeil\"; anchors.fill: parent; onClicked: barePopup.close() }"
        " Rectangle { x: parent.width / 2; y: parent.height / 2 - 300; width: 200; height: 300; radius: 12;"
        " color: \"white\"; Column { Repeater { model: 10; Text { required property int index; height: 30;"
        " text: \"Entry \" + index; font.pixelSize: 13 } } } } } }");
    const QString qml =
        QStringLiteral(
            "import QtQuick\nimport QtQuick.Controls.Basic\nWindow { objectName: \"bareWindow\"; visible: true;"
            " width: 1200; height: 800; color: \"white\"; Item { objectName: \"bareRoot\"; anchors.fill: parent; %1 %2 "
            "%3 } }")
            .arg(args.contains(QStringLiteral("--empty")) ? QString() : list,
                 args.contains(QStringLiteral("--text-area")) ? input : QString(),
                 args.contains(QStringLiteral("--popup")) ? popup : QString());
    QQmlApplicationEngine engine;
    engine.loadData(qml.toUtf8());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) {
        return 1;
    }
    qv::app::UiProbe probe(window);
    return app.exec();
}
