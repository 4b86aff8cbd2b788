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

    Component {
        id: initials
        Item {
            objectName: "avatarInitials"
            Canvas {
                anchors.fill: parent
                readonly property int pair: AvatarRules.paletteIndex(root.name)
                onPairChanged: requestPaint()
                onPaint: {
                    const c = getContext("2d")
                    c.reset()
                    const g = c.createLinearGradient(0, 0, width, height)
                    g.addColorStop(0, AvatarRules.firstColor(pair))
                    g.addColorStop(1, AvatarRules.secondColor(pair))
                    c.fillStyle = g
                    c.beginPath()
                    c.roundedRect(0, 0, width, height, root.effectiveRadius, root.effectiveRadius)
                    c.fill()
                }
            }
            Text {
                objectName: "avatarInitialText"
                anchors.centerIn: parent
                text: AvatarRules.initial(root.name)
                textFormat: Text.PlainText
                color: AppTheme.onAccent
                font.pixelSize: Math.max(1, 0.42 * root.size)
                font.weight: Font.DemiBold
                lineHeight: 1.0
            }
        }
    }

    Component {
        id: loading
        Rectangle { radius: root.effectiveRadius; color: AppTheme.border }
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.pictureUrl === "" ? initials : picture
    }

    Component {
        id: picture
        NetworkAvatarImage {
            url: root.pictureUrl
            radius: root.effectiveRadius
            placeholder: loading
            errorView: initials
        }
    }
}
