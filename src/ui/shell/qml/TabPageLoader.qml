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
    sourceComponent: registered.toString() === "" ? placeholder : undefined

    Component {
        id: placeholder
        TabPlaceholderPage { tabIndex: loader.tabIndex; title: loader.title }
    }
}
