#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// Youth mode: while on, the entries of a few features (moments, meetings,
// the wallet, points) show a notice instead of opening. Kept in the
// preferences as "youthModeEnabled"; false until load() has run. Pages read
// `enabled` at the moment of a tap, so a change applies at the next tap.
class YouthModeService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    static YouthModeService& instance();
    static YouthModeService* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the process's instance.
    explicit YouthModeService(QObject* parent);

    bool enabled() const { return enabled_; }

    // Reads the stored value; a missing one counts as off.
    QCoro::Task<void> load();
    // A different value is applied at once (listeners run) and then saved;
    // an unchanged one writes nothing.
    QCoro::Task<void> setEnabled(bool value);

Q_SIGNALS:
    void enabledChanged();

private:
    bool enabled_ = false;
    LifeGuard guard_;
};

// The hidden switch of the debug entry: one value for the whole process,
// off at every start, never stored. Flipped by the home shell's tap rule on
// the "我" tab, read by the debug entry overlay.
class DebugEntrySwitch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool debugEntryVisible READ debugEntryVisible NOTIFY debugEntryVisibleChanged)

public:
    static DebugEntrySwitch& instance();
    static DebugEntrySwitch* create(QQmlEngine*, QJSEngine*);
    explicit DebugEntrySwitch(QObject* parent);

    bool debugEntryVisible() const { return visible_; }
    Q_INVOKABLE void setDebugEntryVisible(bool visible);
    Q_INVOKABLE void toggle() { setDebugEntryVisible(!visible_); }

Q_SIGNALS:
    void debugEntryVisibleChanged();

private:
    bool visible_ = false;
};

}  // namespace qv::ui
