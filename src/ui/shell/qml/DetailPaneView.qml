import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Shell
import Quorvane.Kit

// Shows the top page of the detail pane's controller, or the empty-pane
// placeholder. The stack mirrors the controller's operations, so pages
// below the top keep their state and a removed page is destroyed.
Item {
    id: pane
    objectName: "detailPane"
    property DetailPaneController controller

    EmptyDetailPane {
        anchors.fill: parent
        visible: !pane.controller || pane.controller.empty
        message: "选择一个聊天开始对话"
    }

    StackView {
        id: stack
        objectName: "detailPaneStack"
        anchors.fill: parent
        visible: pane.controller && !pane.controller.empty
        pushEnter: null; pushExit: null; popEnter: null; popExit: null
        replaceEnter: null; replaceExit: null
    }

    // The page on top holds the keyboard focus, as a page the navigator
    // pushes does: its Escape and its keys reach it without a click first.
    function focusCurrentPage() {
        const page = stack.currentItem
        if (page === null || !pane.visible)
            return
        for (let item = Window.activeFocusItem; item !== null; item = item.parent) {
            if (item === page)
                return
        }
        page.forceActiveFocus()
    }

    // A closed popup hands the focus to the window's root: the pane's page
    // takes it back (see the navigator).
    Connections {
        target: pane.Window.window
        function onActiveFocusItemChanged() { focusIfLostLater.restart() }
    }
    Timer { id: focusIfLostLater; interval: 0; onTriggered: pane.focusCurrentPageIfLost() }
    function focusCurrentPageIfLost() {
        const window = pane.Window.window
        if (window !== null && (window.activeFocusItem === null || window.activeFocusItem === window.contentItem))
            pane.focusCurrentPage()
    }

    // After the stack has taken the operation's page, once for a burst of
    // operations.
    Timer { id: focusCurrentPageLater; interval: 0; onTriggered: pane.focusCurrentPage() }
    Connections {
        target: pane.controller
        function onOperation(op, page) {
            focusCurrentPageLater.restart()
            switch (op) {
            case DetailPaneController.Pushed: stack.push(page, {}, StackView.Immediate); break
            case DetailPaneController.ReplacedAll: stack.replace(null, page, {}, StackView.Immediate); break
            case DetailPaneController.Popped:
                if (pane.controller.empty)
                    stack.clear(StackView.Immediate)
                else
                    stack.pop(StackView.Immediate)
                break
            case DetailPaneController.Cleared: stack.clear(StackView.Immediate); break
            }
        }
    }
}
