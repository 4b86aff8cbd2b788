/*
 * Gives the avatar saver and the image viewer one shared save dialog object, whose choose is a
 * coroutine that resumes when its QFileDialog closes.
 */
#include "app/settings_wiring.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include "features/settings/qml/settings_ui.h"
#include "media/media_transfer_service.h"
#include "ui/media/image_viewer_page_state.h"

namespace qv::app {
namespace {

// The desktop's save dialog, without a nested event loop (see
// pickPictureFile).
class DesktopSaveFileDialog final : public SaveFileDialog {
public:
    QCoro::Task<std::optional<QString>> choose(QString title, QString suggestedName, QString extensionFilter) override {
        // "png" becomes "*.png"; an empty extension sets no filter.
        const QString filter = extensionFilter.isEmpty() ? QString() : QStringLiteral("*.") + extensionFilter;
        QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title, suggestedName, filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(suggestedName);
        // The wait is set up before open, so finished cannot fire unheard.
        auto closed = qCoro(dialog.data(), &QDialog::finished);
        dialog->open();
        const int result = co_await std::move(closed);
        // The dialog can be destroyed during the wait, which counts as a cancel.
        if (!dialog) co_return std::nullopt;
        const QStringList files = dialog->selectedFiles();
        // Deferred, because this may still be running inside the dialog's own finished signal.
        dialog->deleteLater();
        if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty()) co_return std::nullopt;
        co_return files.first();
    }
};

}  // namespace

void wireSettingsPages() {
    // Static, since its address is handed out and must stay valid after this returns.
    static DesktopSaveFileDialog saveDialog;
    AvatarSaver::dialogSlot() = &saveDialog;
    ui::ImageViewerPageState::setSaveDialog(&saveDialog);
}

}  // namespace qv::app
