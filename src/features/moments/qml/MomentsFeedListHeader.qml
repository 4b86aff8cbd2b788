import QtQuick
import QtQuick.Controls.Basic
import Quorvane.Kit

// The top of the moments feed: the cover (a tap changes it), the own name
// and avatar. The page gives it what it shows and hears the taps.
Item {
    id: header
    property bool uploadingCover: false
    property string coverUrl
    property string myDisplayName
    property string myAvatarUrl
    signal coverTapped()
    height: cover.height + 40
    Rectangle {
        id: cover
        objectName: "momentsCover"
        width: parent.width
        height: width * 0.65
        color: AppTheme.controlBorder
        NetworkAvatarImage {
            anchors.fill: parent
            visible: !header.uploadingCover
            url: header.coverUrl
            // No cover yet, or one that cannot be loaded: the mark
            // that says a picture belongs here.
            placeholder: coverMark
            errorView: coverMark
        }
        Component {
            id: coverMark
            Item {
                AppIcon {
                    objectName: "momentsCoverMark"
                    anchors.centerIn: parent
                    name: "photo-camera"
                    size: 40
                    color: AppTheme.secondaryText
                }
            }
        }
        BusyIndicator { anchors.centerIn: parent; running: header.uploadingCover; visible: running }
        MouseArea { anchors.fill: parent; onClicked: header.coverTapped() }
        Rectangle {
            objectName: "momentsChangeCoverButton"
            visible: !header.uploadingCover
            // In the corner above the own avatar, which overlaps
            // the cover's lower edge and would hide it.
            anchors { right: parent.right; bottom: myAvatar.top; margins: 8 }
            width: coverLabel.width + 16; height: 26; radius: AppRadius.r4
            color: AppTheme.scrim
            Text { textFormat: Text.PlainText; id: coverLabel; anchors.centerIn: parent; text: "更换封面"; color: AppTheme.onAccent; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale) }
            MouseArea { anchors.fill: parent; onClicked: header.coverTapped() }
        }
        Text {
            objectName: "momentsMyName"
            anchors { right: myAvatar.left; rightMargin: 12; bottom: parent.bottom; bottomMargin: 6 }
            width: Math.min(implicitWidth, 180)
            text: header.myDisplayName
            textFormat: Text.PlainText
            fontSizeMode: Text.HorizontalFit
            font: AppTextStyles.fontAtScale(17, AppTextStyles.textScale, Font.Bold)
            color: AppTheme.onAccent
            style: Text.Raised; styleColor: AppTheme.textShadow
        }
        Rectangle {
            id: myAvatar
            objectName: "momentsMyAvatar"
            anchors { right: parent.right; rightMargin: 16; bottom: parent.bottom; bottomMargin: -20 }
            width: 64; height: 64; radius: AppRadius.r8
            color: AppTheme.card
            NetworkAvatarImage {
                anchors.fill: parent; anchors.margins: 2
                radius: AppRadius.r6
                url: header.myAvatarUrl
                placeholder: Component { Rectangle { radius: AppRadius.r6; color: AppTheme.border } }
            }
        }
    }
}
