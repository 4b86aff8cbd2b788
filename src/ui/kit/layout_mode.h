#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace qv::ui {

// The window-width classes of the home screen, narrowest first.
enum class LayoutMode { mobile = 0, tablet = 1, desktop = 2 };

inline constexpr double kTabletMinWidth = 600;
inline constexpr double kDesktopMinWidth = 900;

// Width in logical pixels.
LayoutMode layoutModeFor(double width);
inline bool isWideLayout(LayoutMode mode) { return mode != LayoutMode::mobile; }

// The width rule as QML sees it.
class LayoutModes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Mode { Mobile = 0, Tablet = 1, Desktop = 2 };
    Q_ENUM(Mode)

    using QObject::QObject;

    Q_INVOKABLE static int modeOf(double width) { return int(layoutModeFor(width)); }
    Q_INVOKABLE static bool isWide(double width) { return isWideLayout(layoutModeFor(width)); }
};

}  // namespace qv::ui
