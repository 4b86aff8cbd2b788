#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// The display font scale, stored as "fontSizeScale" (1.0 until a stored
// value is loaded). A stored value is applied as it is: no clamping.
class FontScaleStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)

public:
    static FontScaleStore& instance();
    static FontScaleStore* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the process's instance
    // through create() instead of making its own.
    explicit FontScaleStore(QObject* parent);

    double scale() const { return scale_; }

    // Reads the stored scale and applies it when there is one.
    QCoro::Task<void> load();
    // Saves a different scale, then applies it; an equal one does nothing.
    QCoro::Task<void> setScale(double scale);
    Q_INVOKABLE void requestScale(double scale);

Q_SIGNALS:
    void scaleChanged();

private:
    double scale_ = 1.0;
    LifeGuard guard_;
};

}  // namespace qv::ui
