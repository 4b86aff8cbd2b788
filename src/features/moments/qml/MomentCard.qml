pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Quorvane.Kit
import Quorvane.Moments

// One post: avatar and name, the text folded after six lines, the pictures,
// the place, the time with "删除" on own posts and the lock of an own
// private post, the like/comment menu, the likers and every comment. The
// card does no server work: each action goes to the page through a signal.
Item {
    id: card
    objectName: "momentCard"

    // The post's view map (MomentListModel's "moment" role).
    property var moment: ({})
    property bool canDelete: false
    property bool avatarTappable: false
    readonly property bool menuOpen: menu.menuOpen
    property bool expanded: false
    readonly property real windowWidth: Window.width > 0 ? Window.width : 400
    // The media sizes follow the window on a narrow one; a wide window
    // holds the list at 600 at most, and the media follow that.
    readonly property real mediaBase: Math.min(card.windowWidth, 600)

    signal likeTapped()
    signal commentTapped()
    signal deleteTapped()
    signal avatarTapped()
    signal deleteCommentTapped(string commentId)
    signal replyTapped(string userId, string userDisplayName)
    signal userTapped(string userId)
    signal pictureTapped(var urls, int index)
    signal videoTapped(string url)

    readonly property color linkColor: AppTheme.accent
    readonly property var medias: moment.medias || []
    readonly property var comments: moment.comments || []

    implicitHeight: column.y + column.height + 16

    function closeMenu() { menu.closeActionMenu() }
    function toggleMenu() { menu.toggleActionMenu() }
    MomentCardMenuState { id: menu }

    // While the menu is open, a press anywhere else in the window closes
    // it; the press itself goes on to whatever lies under it. The menu and
    // its button are what they are drawn as, so a press on an entry never
    // counts as outside, and nothing lies over the entries.
    OutsidePressWatcher {
        active: menu.menuOpen && !menu.closing
        inside: [actionMenu, actionButton]
        onPressedOutside: menu.closeActionMenu()
    }

    NetworkAvatarImage {
        id: avatar
        objectName: "momentAvatar"
        x: 16; y: 16
        width: 44; height: 44
        radius: AppRadius.r8
        url: card.moment.userAvatarUrl || ""
        placeholder: Component { Rectangle { radius: AppRadius.r8; color: AppTheme.border } }
        errorView: Component { Rectangle { radius: AppRadius.r8; color: AppTheme.border; AppIcon { anchors.centerIn: parent; name: "person"; size: 22; color: AppTheme.secondaryText } } }
        MouseArea { anchors.fill: parent; enabled: card.avatarTappable; onClicked: card.avatarTapped() }
    }

    // Whether the whole text needs more than six lines: laid out unseen,
    // outside the column.
    Text {
        id: measure
        x: column.x
        width: column.width
        opacity: 0
        text: card.moment.content || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
    }

    Column {
        id: column
        x: avatar.x + avatar.width + 12
        y: 16
        width: card.width - x - 16
        spacing: 6

        Text {
            objectName: "momentAuthorName"
            width: parent.width
            text: card.moment.authorName || card.moment.userDisplayName || ""
            textFormat: Text.PlainText
            font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, Font.DemiBold)
            color: card.linkColor
            elide: Text.ElideRight
        }
        Text {
            id: body
            objectName: "momentContent"
            width: parent.width
            text: card.moment.content || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: card.expanded ? 100000 : 6
            elide: Text.ElideRight
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
            color: AppTheme.titleText
        }
        Text {
            textFormat: Text.PlainText
            objectName: "momentFoldToggle"
            visible: measure.lineCount > 6
            text: card.expanded ? "收起" : "全文"
            font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale)
            color: card.linkColor
            MouseArea { anchors.fill: parent; onClicked: card.expanded = !card.expanded }
        }
        Grid {
            id: grid
            objectName: "momentMediaGrid"
            visible: card.medias.length > 0
            readonly property bool single: card.medias.length === 1
            columns: single ? 1 : (card.medias.length === 2 || card.medias.length === 4 ? 2 : 3)
            spacing: 4
            readonly property real cell: single ? card.mediaBase * 0.45 : Math.max(40, (card.mediaBase - 88) / 3)
            Repeater {
                model: card.medias
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    required property int index
                    objectName: "momentMedia" + index
                    width: grid.single && modelData.video ? card.mediaBase * 0.55 : grid.cell
                    height: grid.single && modelData.video ? card.mediaBase * 0.7 : grid.cell
                    radius: AppRadius.r4
                    color: AppTheme.secondaryFill
                    clip: true
                    NetworkAvatarImage {
                        anchors.fill: parent
                        radius: AppRadius.r4
                        url: tile.modelData.tileUrl
                        errorView: Component { Item { AppIcon { anchors.centerIn: parent; name: "camera"; size: 20; color: AppTheme.secondaryText } } }
                    }
                    Rectangle {
                        objectName: "momentPlayMark"
                        visible: tile.modelData.video === true
                        anchors.centerIn: parent
                        width: 40; height: 40; radius: width / 2
                        color: AppTheme.scrimStrong
                        Text { textFormat: Text.PlainText; anchors.centerIn: parent; anchors.horizontalCenterOffset: 2; text: "▶"; color: AppTheme.onAccent; font.pixelSize: AppFixedText.glyph18 }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (tile.modelData.video) card.videoTapped(tile.modelData.url)
                            else card.pictureTapped(card.moment.pictureUrls, tile.modelData.pictureIndex)
                        }
                    }
                }
            }
        }
        Text {
            objectName: "momentLocation"
            visible: card.moment.hasLocation === true
            text: card.moment.locationName || ""
            textFormat: Text.PlainText
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
            color: card.linkColor
        }
        Item {
            width: parent.width
            height: 28
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Text { textFormat: Text.PlainText; text: card.moment.timeText || ""; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.secondaryText }
                Text {
                    textFormat: Text.PlainText
                    objectName: "momentDeleteButton"
                    visible: card.canDelete
                    text: "删除"
                    font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                    color: card.linkColor
                    MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: card.deleteTapped() }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "momentPrivateMark"
                    visible: card.moment.privateMark === true
                    text: "🔒 仅自己可见"
                    font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale)
                    color: AppTheme.secondaryText
                }
            }
            // The menu opens leftwards from the button, level with it.
            Rectangle {
                id: actionMenu
                objectName: "momentActionMenu"
                visible: card.menuOpen
                // Grows out of its right edge, level with the button, and
                // shrinks back while closing.
                transformOrigin: Item.Right
                scale: menu.menuOpen && !menu.closing ? 1 : 0.01
                Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutBack } }
                anchors.right: actionButton.left
                anchors.rightMargin: 4
                anchors.verticalCenter: actionButton.verticalCenter
                width: menuRow.width + 16
                // Room for the entries' hit areas, which reach 6 beyond
                // their texts, at any font size.
                height: Math.max(34, menuRow.height + 14)
                radius: AppRadius.r4
                color: AppTheme.stageControlStrong
                z: 2
                Row {
                    id: menuRow
                    anchors.centerIn: parent
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        objectName: "momentLikeEntry"
                        text: card.moment.likedByMe ? "♡ 取消" : "♡ 赞"
                        color: AppTheme.onAccent
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                        MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: { card.closeMenu(); card.likeTapped() } }
                    }
                    Rectangle { width: 1; height: 20; color: AppTheme.secondaryText }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "momentCommentEntry"
                        text: "💬 评论"
                        color: AppTheme.onAccent
                        font: AppTextStyles.fontAtScale(13, AppTextStyles.textScale)
                        MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: { card.closeMenu(); card.commentTapped() } }
                    }
                }
            }
            Rectangle {
                id: actionButton
                objectName: "momentActionButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 32; height: 20; radius: AppRadius.r4
                color: AppTheme.inputFill
                Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: ".."; font: AppTextStyles.fontAtScale(16, AppTextStyles.textScale, Font.Bold); color: card.linkColor }
                MouseArea { anchors.fill: parent; onClicked: card.toggleMenu() }
            }
        }
        Rectangle {
            objectName: "momentInteractions"
            visible: card.comments.length > 0 || (card.moment.likeNames || "") !== ""
            width: parent.width
            height: interactions.height + 12
            radius: AppRadius.r4
            color: AppTheme.inputFill
            Column {
                id: interactions
                x: 8; y: 6
                width: parent.width - 16
                spacing: 4
                Text {
                    objectName: "momentLikeNames"
                    visible: (card.moment.likeNames || "") !== ""
                    width: parent.width
                    text: "♥ " + (card.moment.likeNames || "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale, Font.DemiBold)
                    color: card.linkColor
                }
                Rectangle {
                    visible: card.comments.length > 0 && (card.moment.likeNames || "") !== ""
                    width: parent.width; height: 0.5; color: AppTheme.divider
                }
                Repeater {
                    model: card.comments
                    delegate: Column {
                        id: commentRow
                        required property var modelData
                        required property int index
                        objectName: "momentComment" + index
                        width: interactions.width
                        spacing: 4
                        Text {
                            objectName: "momentCommentText"
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                            color: AppTheme.titleText
                            text: commentRow.modelData.userDisplayName
                                  + (commentRow.modelData.replyToUserId !== "" ? " 回复 " + commentRow.modelData.replyToUserDisplayName : "")
                                  + (commentRow.modelData.text !== "" ? ": " + commentRow.modelData.text : ":")
                            MouseArea {
                                anchors.fill: parent
                                acceptedButtons: Qt.LeftButton | Qt.RightButton
                                onClicked: function(mouse) {
                                    if (mouse.button === Qt.RightButton) {
                                        if (commentRow.modelData.canDelete) confirmDelete.ask(commentRow.modelData.id)
                                    } else {
                                        card.replyTapped(commentRow.modelData.userId, commentRow.modelData.userDisplayName)
                                    }
                                }
                                onPressAndHold: if (commentRow.modelData.canDelete) confirmDelete.ask(commentRow.modelData.id)
                            }
                            // The commenter's name leads to the commenter;
                            // the rest of the line replies.
                            TextMetrics {
                                id: authorMetrics
                                font: AppTextStyles.fontAtScale(14, AppTextStyles.textScale)
                                text: commentRow.modelData.userDisplayName
                            }
                            MouseArea {
                                objectName: "momentCommentAuthor"
                                width: Math.min(authorMetrics.advanceWidth, parent.width)
                                height: Math.min(parent.height, authorMetrics.height + 2)
                                visible: width > 0
                                cursorShape: Qt.PointingHandCursor
                                onClicked: card.userTapped(commentRow.modelData.userId)
                            }
                        }
                        NetworkAvatarImage {
                            visible: commentRow.modelData.imageUrl !== ""
                            width: 100; height: 100
                            radius: AppRadius.r4
                            url: commentRow.modelData.imageUrl
                            placeholder: Component { Rectangle { radius: AppRadius.r4; color: AppTheme.border } }
                            MouseArea { anchors.fill: parent; onClicked: card.pictureTapped([commentRow.modelData.imageUrl], 0) }
                        }
                    }
                }
            }
        }
    }

    AppDialog {
        id: confirmDelete
        objectName: "momentDeleteCommentDialog"
        property string commentId: ""
        function ask(id) { confirmDelete.commentId = id; confirmDelete.open() }
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "删除评论"
        Text { textFormat: Text.PlainText; text: "确定要删除这条评论吗？"; font: AppTextStyles.fontAtScale(15, AppTextStyles.textScale); color: AppTheme.titleText }
        footer: DialogButtonBox {
            AppButton { objectName: "momentDeleteCommentCancel"; text: "取消"; DialogButtonBox.buttonRole: Dialog.RejectRole }
            AppButton { kind: "destructive"; objectName: "momentDeleteCommentConfirm"; text: "删除"; DialogButtonBox.buttonRole: Dialog.AcceptRole }
        }
        onAccepted: card.deleteCommentTapped(confirmDelete.commentId)
    }
}
