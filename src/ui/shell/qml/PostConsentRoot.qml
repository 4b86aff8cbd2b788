import QtQuick
import Quorvane.Shell
import Quorvane.Kit

// The login page after a late consent: inside the same screen scaling as
// the root view, with the text scale at 1, until the next start.
Item {
    id: root
    objectName: "postConsentRoot"

    property Component page

    Loader {
        anchors.fill: parent
        sourceComponent: root.page
    }
}
