import QtQuick
import Quorvane.Kit
import Quorvane.Seams
import Quorvane.Settings

// The account-deletion warning of the settings and the account pages:
// "取消" leaves everything as it was, "继续注销" opens the password dialog
// over the host page, which alone deletes the account.
SettingsAlert {
    id: warning
    objectName: "confirmAccountDeletionDialog"
    property Item host: null

    title: "注销账户"
    text: "注销后，您的账户和所有数据将被永久删除，且无法恢复。确定要继续吗？"
    confirmText: "继续注销"
    destructive: true
    onConfirmed: {
        const url = FeaturePages.urlOf(FeaturePages.DeleteAccountDialog)
        if (url.toString() === "" || warning.host === null)
            return
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready)
            return
        const dialog = component.createObject(warning.host)
        if (dialog !== null)
            dialog.open()
    }
}
