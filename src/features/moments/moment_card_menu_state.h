#pragma once

#include <QObject>

#include "core/base/clock.h"

namespace qv {

// The like/comment menu of one post card. It closes by itself after five
// seconds; closing runs a 220 ms animation during which the menu still
// counts as open, so a tap on the button in that time closes again instead
// of opening a second menu over the fading one. Both times run on the app
// clock.
class MomentCardMenuState : public QObject {
    Q_OBJECT
    // Shown: opening, open or closing.
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY changed)
    // The close animation runs.
    Q_PROPERTY(bool closing READ closing NOTIFY changed)

public:
    static constexpr qint64 kAutoCloseMs = 5000;
    static constexpr qint64 kAnimationMs = 220;

    explicit MomentCardMenuState(QObject* parent = nullptr) : QObject(parent) {}

    bool menuOpen() const { return menuOpen_; }
    bool closing() const { return closing_; }

    // The action button.
    Q_INVOKABLE void toggleActionMenu();
    // Either entry, a tap outside, the auto-close.
    Q_INVOKABLE void closeActionMenu();

Q_SIGNALS:
    void changed();

private:
    bool menuOpen_ = false;
    bool closing_ = false;
    Timer autoClose_;
    Timer closeEnd_;
};

}  // namespace qv
