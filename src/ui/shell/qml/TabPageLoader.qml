import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// A tab page: the screen registered for the tab, else its placeholder.
Loader {
    id: loader
    property int tabIndex
    property string title
    readonly property url registered: HomeTabPages.pageUrl(tabIndex)

    source: registered
    readonly property bool showsPlaceholder: String(registered) === ""
    sourceComponent: showsPlaceholder ? placeholder : undefined

    Component {
        id: placeholder
        TabPlaceholderPage {}
    }
    // An item made from the component sees no id of this file.
    Binding { target: loader.showsPlaceholder ? loader.item : null; property: "tabIndex"; value: loader.tabIndex; restoreMode: Binding.RestoreNone }
    Binding { target: loader.showsPlaceholder ? loader.item : null; property: "title"; value: loader.title; restoreMode: Binding.RestoreNone }
}
