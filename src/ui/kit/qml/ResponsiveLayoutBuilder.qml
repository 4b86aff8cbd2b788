import QtQuick
import Quorvane.Kit

// Shows one of up to three layouts by the width class of the window that
// holds it: the mobile one below 600 logical pixels, the tablet one from
// 600 (the desktop one when no tablet layout is given) and the desktop one
// from 900. The choice follows every resize at once; a layout is built
// again only when the choice moves to another component, so tablet and
// desktop sharing one component keep its state across 900.
Loader {
    id: builder

    required property Component mobileBuilder
    property Component tabletBuilder: null
    required property Component desktopBuilder

    // The window's width; the item's own while it has no window yet.
    readonly property real decidingWidth: Window.width > 0 ? Window.width : width
    readonly property int mode: LayoutModes.modeOf(decidingWidth)

    sourceComponent: mode === LayoutModes.Desktop ? desktopBuilder
                   : mode === LayoutModes.Tablet ? (tabletBuilder ? tabletBuilder : desktopBuilder)
                   : mobileBuilder
}
