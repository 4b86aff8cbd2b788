#include "app/settings_wiring.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include "features/settings/qml/settings_ui.h"
#include "media/media_transfer_service.h"
#include "ui/media/image_viewer_page_state.h"
#include "ui/seams/feature_pages.h"
#include "ui/shell/home_tab_pages.h"

namespace qv::app {
namespace {

// The desktop's save dialog, without a nested event loop (see
// pickPictureFile).
class DesktopSaveFileDialog final : public SaveFileDialog {
public:
    QCoro::Task<std::optional<QString>> choose(QString title, QString suggestedName,
                                               QString extensionFilter) override {
        const QString filter = extensionFilter.isEmpty() ? QString()
                                                         : QStringLiteral("*.") + extensionFilter;
        QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title, suggestedName, filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(suggestedName);
        auto closed = qCoro(dialog.data(), &QDialog::finished);
        dialog->open();
        const int result = co_await std::move(closed);
        if (!dialog) co_return std::nullopt;
        const QStringList files = dialog->selectedFiles();
        dialog->deleteLater();
        if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty()) co_return std::nullopt;
        co_return files.first();
    }
};

QUrl settingsWiringPage(const char* file) {
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Settings/") + QLatin1String(file));
}

QUrl accountWiringPage(const char* file) {
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Account/") + QLatin1String(file));
}

}  // namespace

void wireSettingsPages() {
    static DesktopSaveFileDialog saveDialog;
    AvatarSaver::dialogSlot() = &saveDialog;
    ui::ImageViewerPageState::setSaveDialog(&saveDialog);

    ui::HomeTabPages::registerPage(3, settingsWiringPage("MeTab.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::Settings, settingsWiringPage("SettingsPage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::MyQrCode, settingsWiringPage("MyQrCodePage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::InviteCode, settingsWiringPage("InviteCodePage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::AccountSecurity, settingsWiringPage("AccountSecurityPage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::FontSize, settingsWiringPage("FontSizePage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::YouthMode, settingsWiringPage("YouthModePage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::AvatarViewer, settingsWiringPage("AvatarViewerPage.qml"));
    // The account feature's pages the Me tab and the settings reach.
    ui::FeaturePages::registerPage(ui::FeaturePages::EditProfile, accountWiringPage("EditProfilePage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::DeviceSessions, accountWiringPage("DeviceSessionsPage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::ChangePassword, accountWiringPage("ChangePasswordPage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::DeleteAccountDialog, accountWiringPage("DeleteAccountDialog.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::LogoutDialog, accountWiringPage("LogoutDialog.qml"));
}

}  // namespace qv::app
