import QtQuick
import Quorvane.Kit

// A user's or group's avatar: the picture when there is one that loads,
// else the name's initial on its colour pair. A negative radius is a circle.
Item {
    id: root
    objectName: "avatarView"

    property string name
    property string avatarUrl
    property real size: 40
    property real radius: -1
    property string cacheKeySuffix

    readonly property real effectiveRadius: AvatarRules.effectiveRadius(size, radius)
    readonly property string pictureUrl: AvatarRules.pictureUrl(avatarUrl)

    width: size
    height: size

    // The initial on its colour pair, for a name. Its values are bound from
    // outside, since it is also shown by the picture's own loader.
    component Initials: Item {
        id: initialsView
        objectName: "avatarInitials"
        property string name
        property real size
        property real cornerRadius
        Canvas {
            anchors.fill: parent
            readonly property int pair: AvatarRules.paletteIndex(initialsView.name)
            onPairChanged: requestPaint()
            onPaint: {
                const c = getContext("2d")
                c.reset()
                const g = c.createLinearGradient(0, 0, width, height)
                g.addColorStop(0, AvatarRules.firstColor(pair))
                g.addColorStop(1, AvatarRules.secondColor(pair))
                c.fillStyle = g
                c.beginPath()
                c.roundedRect(0, 0, width, height, initialsView.cornerRadius, initialsView.cornerRadius)
                c.fill()
            }
        }
        Text {
            objectName: "avatarInitialText"
            anchors.centerIn: parent
            text: AvatarRules.initial(initialsView.name)
            textFormat: Text.PlainText
            color: AppTheme.onAccent
            font.pixelSize: Math.max(1, 0.42 * initialsView.size)
            font.weight: Font.DemiBold
            lineHeight: 1.0
        }
    }

    Component {
        id: initials
        Initials {}
    }

    Component {
        id: picture
        NetworkAvatarImage {
            placeholder: Component { Rectangle { color: AppTheme.border } }
            errorView: Component { Initials {} }
        }
    }

    Loader {
        id: face
        anchors.fill: parent
        sourceComponent: root.pictureUrl === "" ? initials : picture
    }

    // The pieces that the loaders make get the avatar's values from here
    // (an item made from a component sees no id of this file): the initials
    // in place of a picture, or the picture with its grey tile and the
    // initials it falls back to.
    // By what the loader holds, not by the address: while it changes, the
    // loader still holds the previous piece.
    readonly property NetworkAvatarImage shownPicture: face.item as NetworkAvatarImage
    readonly property Item shownInitials: shownPicture ? shownPicture.errorItem : face.item as Item
    Binding { target: root.shownInitials; property: "name"; value: root.name; restoreMode: Binding.RestoreNone }
    Binding { target: root.shownInitials; property: "size"; value: root.size; restoreMode: Binding.RestoreNone }
    Binding { target: root.shownInitials; property: "cornerRadius"; value: root.effectiveRadius; restoreMode: Binding.RestoreNone }
    Binding { target: root.shownPicture; property: "url"; value: root.pictureUrl; restoreMode: Binding.RestoreNone }
    Binding { target: root.shownPicture; property: "radius"; value: root.effectiveRadius; restoreMode: Binding.RestoreNone }
    Binding { target: root.shownPicture ? root.shownPicture.placeholderItem : null; property: "radius"; value: root.effectiveRadius; restoreMode: Binding.RestoreNone }
}
