#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace qv::ui {

// The two corner radii that bill rows, their placeholders and icon tiles
// share, in logical pixels: the design value scaled by the screen's radius
// rule when a radius is first asked for, then kept for the process, so that
// a resized window keeps the corners it started with.
class AppRadii : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double radius4 READ radius4 CONSTANT)
    Q_PROPERTY(double radius14 READ radius14 CONSTANT)

public:
    using QObject::QObject;

    static double radius4();
    static double radius14();
};

}  // namespace qv::ui
