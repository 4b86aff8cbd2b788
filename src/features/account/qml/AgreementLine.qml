import QtQuick
import Quorvane.Kit

// The consent line of the sign-in pages. The check box reports the negation
// of agreed and does not change by itself; only the two names react to taps.
Row {
    id: line
    property bool agreed: false
    signal changed(bool value)
    signal userAgreementRequested()
    signal privacyPolicyRequested()

    spacing: 6

    Rectangle {
        id: box
        objectName: "agreementCheck"
        width: 18; height: 18; radius: width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: line.agreed ? AppTheme.accent : AppTheme.card
        border.color: line.agreed ? AppTheme.accent : AppTheme.controlBorder
        border.width: 1.5
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: line.agreed
            text: "✓"
            color: AppTheme.onAccent
            font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale, 700)
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            onClicked: line.changed(!line.agreed)
        }
    }

    Flow {
        width: line.width - box.width - line.spacing
        anchors.verticalCenter: parent.verticalCenter
        Text { textFormat: Text.PlainText; objectName: "agreementPrefix"; text: "已阅读并同意 "; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.bodyText }
        Text {
            textFormat: Text.PlainText
            objectName: "agreementUserLink"
            text: "用户协议"; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale, 700); color: AppTheme.titleText
            MouseArea { anchors.fill: parent; onClicked: line.userAgreementRequested() }
        }
        Text { textFormat: Text.PlainText; text: " 和 "; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale); color: AppTheme.bodyText }
        Text {
            textFormat: Text.PlainText
            objectName: "agreementPrivacyLink"
            text: "隐私政策"; font: AppTextStyles.fontAtScale(12, AppTextStyles.textScale, 700); color: AppTheme.titleText
            MouseArea { anchors.fill: parent; onClicked: line.privacyPolicyRequested() }
        }
    }
}
