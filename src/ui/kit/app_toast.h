#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

#include "core/base/clock.h"

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// The one toast of the application: a short text at the top of the window
// for 2 s. A new toast replaces the shown one at once; an upward flick sends
// it away early. Nothing is shown while no root view offers an overlay.
class AppToast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(Type type READ type NOTIFY changed)
    // Counts the toasts shown; a view's exit animation dismisses only its own.
    Q_PROPERTY(int generation READ generation NOTIFY changed)
    Q_PROPERTY(bool overlayAvailable READ overlayAvailable WRITE setOverlayAvailable NOTIFY overlayAvailableChanged)

public:
    enum Type { Info, Success, Warning, Error };
    Q_ENUM(Type)

    static constexpr qint64 kDurationMs = 2'000;
    static constexpr double kFlickVelocity = -200;  // logical pixels per second, upwards

    static AppToast& instance();
    static AppToast* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the process's instance
    // through create() instead of making its own.
    explicit AppToast(QObject* parent);

    bool showing() const { return showing_; }
    QString message() const { return message_; }
    Type type() const { return type_; }
    int generation() const { return generation_; }
    bool overlayAvailable() const { return overlayAvailable_; }
    void setOverlayAvailable(bool available);

    Q_INVOKABLE void show(const QString& message, qv::ui::AppToast::Type type = Info);
    Q_INVOKABLE void dismiss();
    // The end of a vertical drag on the toast: true when it was an upward
    // flick and the view should run its exit animation.
    Q_INVOKABLE bool dragEnded(double velocityY) const { return showing_ && velocityY < kFlickVelocity; }
    // The end of the exit animation of the toast of that generation.
    Q_INVOKABLE void dismissIfCurrent(int generation);

    Q_INVOKABLE static QColor iconColor(qv::ui::AppToast::Type type);
    // "AppToastType.info" ...
    static QString typeText(Type type);

Q_SIGNALS:
    void changed();
    void overlayAvailableChanged();

private:
    bool showing_ = false;
    QString message_;
    Type type_ = Info;
    int generation_ = 0;
    bool overlayAvailable_ = false;
    Timer timer_;
};

}  // namespace qv::ui
