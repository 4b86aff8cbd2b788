import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Shell
import Quorvane.Kit

// The root navigator with the program's own page routes. Pages below the top
// stay alive; each page leaves the way it came.
StackView {
    id: navigator
    objectName: "appNavigator"

    property int routeKind: PageRoutes.SlideFade
    property var routeKinds: []

    function pushPage(component, kind, properties) {
        routeKind = kind === undefined ? PageRoutes.SlideFade : kind
        routeKinds.push(routeKind)
        const page = push(component, properties || {})
        // The stack destroys only the pages it made from a component or an
        // address. A page handed over as an item goes once it has left the
        // stack, not whenever the script engine's collector comes by: the
        // collector destroying such a page, with its handlers and states,
        // corrupted the engine's heap now and then.
        if (page !== null && page === component)
            page.StackView.removed.connect(function() { page.destroy() })
        return page
    }
    // The whole stack replaced by one page (the dialog route).
    function replaceAll(component, properties) {
        routeKind = PageRoutes.Dialog
        routeKinds = [PageRoutes.Dialog]
        return replace(null, component, properties || {})
    }
    function popPage() {
        if (depth <= 1)
            return null
        routeKind = routeKinds.length > 0 ? routeKinds.pop() : PageRoutes.SlideFade
        return pop()
    }

    // Escape leaves a pushed page as its back control does; the first page
    // (the home shell, the login page) stays. Keys the page's focused item
    // leaves unused come up here; a page shown without a focused item takes
    // the focus itself, so that its Escape reaches the navigator too.
    Keys.onEscapePressed: function(event) {
        event.accepted = depth > 1
        if (event.accepted && !event.isAutoRepeat)
            popPage()
    }
    onCurrentItemChanged: focusCurrentPageLater.restart()
    // Once the transition's first frame has settled, and once for a burst of
    // changes.
    Timer { id: focusCurrentPageLater; interval: 0; onTriggered: navigator.focusCurrentPage() }
    // A closed popup hands the focus to the window's root, out of every page:
    // the page on top takes it back, so that its keys still reach it.
    Connections {
        target: navigator.Window.window
        function onActiveFocusItemChanged() { focusIfLostLater.restart() }
    }
    Timer { id: focusIfLostLater; interval: 0; onTriggered: navigator.focusCurrentPageIfLost() }
    function focusCurrentPageIfLost() {
        const window = navigator.Window.window
        if (window !== null && (window.activeFocusItem === null || window.activeFocusItem === window.contentItem))
            navigator.focusCurrentPage()
    }
    function focusCurrentPage() {
        const page = currentItem
        if (page === null || depth <= 1)
            return
        for (let item = Window.activeFocusItem; item !== null; item = item.parent) {
            if (item === page)
                return
        }
        page.forceActiveFocus()
    }

    function curveType(points) { return points.length > 0 ? Easing.BezierSpline : Easing.Linear }

    pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"; from: 0; to: 1
                duration: PageRoutes.forwardMs(navigator.routeKind)
                easing.type: navigator.curveType(PageRoutes.forwardCurve(navigator.routeKind))
                easing.bezierCurve: PageRoutes.forwardCurve(navigator.routeKind)
            }
            NumberAnimation {
                property: "y"; from: navigator.height * PageRoutes.slideOffset(navigator.routeKind); to: 0
                duration: PageRoutes.forwardMs(navigator.routeKind)
                easing.type: navigator.curveType(PageRoutes.forwardCurve(navigator.routeKind))
                easing.bezierCurve: PageRoutes.forwardCurve(navigator.routeKind)
            }
        }
    }
    pushExit: Transition {}
    popEnter: Transition {}
    popExit: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"; from: 1; to: 0
                duration: PageRoutes.backMs(navigator.routeKind)
                easing.type: navigator.curveType(PageRoutes.backCurve(navigator.routeKind))
                easing.bezierCurve: PageRoutes.backCurve(navigator.routeKind)
            }
            NumberAnimation {
                property: "y"; from: 0; to: navigator.height * PageRoutes.slideOffset(navigator.routeKind)
                duration: PageRoutes.backMs(navigator.routeKind)
                easing.type: navigator.curveType(PageRoutes.backCurve(navigator.routeKind))
                easing.bezierCurve: PageRoutes.backCurve(navigator.routeKind)
            }
        }
    }
    replaceEnter: pushEnter
    replaceExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: PageRoutes.backMs(navigator.routeKind) }
    }
}
