#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace qv::ui {

// The program's three full-page routes: opaque, the pages below stay alive,
// no barrier. slideFade moves the page up from 0.15 of its height and fades
// it in (300 ms in, 180 ms out); dialog fades and is used to replace the
// whole page stack (300 / 180 ms); fade is a plain linear fade (300 / 300).
class PageRoutes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Kind { SlideFade, Dialog, Fade };
    Q_ENUM(Kind)

    using QObject::QObject;

    Q_INVOKABLE static int forwardMs(qv::ui::PageRoutes::Kind) { return 300; }
    Q_INVOKABLE static int backMs(qv::ui::PageRoutes::Kind kind) { return kind == Fade ? 300 : 180; }
    // Bezier control points for QML's Easing.Bezier; empty for linear.
    Q_INVOKABLE static QVariantList forwardCurve(qv::ui::PageRoutes::Kind kind);
    Q_INVOKABLE static QVariantList backCurve(qv::ui::PageRoutes::Kind kind);
    Q_INVOKABLE static double slideOffset(qv::ui::PageRoutes::Kind kind) { return kind == SlideFade ? 0.15 : 0.0; }
};

}  // namespace qv::ui
