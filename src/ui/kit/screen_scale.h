#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// Maps design units to logical pixels. The design size is the window's own
// logical size, so widths, radii and text come out 1:1, and heights grow by
// 700 / H on windows lower than 700 logical pixels.
class ScreenScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double windowHeight READ windowHeight WRITE setWindowHeight NOTIFY changed)
    Q_PROPERTY(double widthFactor READ widthFactor CONSTANT)
    Q_PROPERTY(double heightFactor READ heightFactor NOTIFY changed)
    Q_PROPERTY(double radiusFactor READ radiusFactor CONSTANT)
    Q_PROPERTY(double fontFactor READ fontFactor CONSTANT)

public:
    static constexpr double kMinimumDesignHeight = 700;

    static ScreenScale& instance();
    static ScreenScale* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the process's instance
    // through create() instead of making its own.
    explicit ScreenScale(QObject* parent);

    double windowHeight() const { return windowHeight_; }
    void setWindowHeight(double height);

    double widthFactor() const { return 1.0; }
    double heightFactor() const { return heightFactorFor(windowHeight_); }
    // The smaller of the width and height factors.
    double radiusFactor() const { return 1.0; }
    double fontFactor() const { return 1.0; }
    static double heightFactorFor(double windowHeight);

    Q_INVOKABLE double w(double x) const { return x * widthFactor(); }
    Q_INVOKABLE double h(double x) const { return x * heightFactor(); }
    Q_INVOKABLE double r(double x) const { return x * radiusFactor(); }
    Q_INVOKABLE double f(double x) const { return x * fontFactor(); }

Q_SIGNALS:
    void changed();

private:
    double windowHeight_ = 800;
};

}  // namespace qv::ui
