/*
 * Lets the feedback page choose local files and upload them one at a time. A chosen path comes
 * back from the dialog coroutine, and the page passes it to the upload coroutine, which returns
 * the URL. The two share no state, and they report differently: a cancelled choice is an empty
 * list, a failed upload is an exception.
 */
#include "app/feedback_wiring.h"

#include <QFileDialog>
#include <QPointer>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "features/settings/feedback_page_state.h"
#include "media/chat_media_uploader.h"

namespace qv::app {
namespace {

// Without a nested event loop, as the other pickers: a coroutine blocked in
// exec() would hold up the tap that opened it.
QCoro::Task<QStringList> pickFeedbackFiles(int limit, QString title) {
    QPointer<QFileDialog> dialog = new QFileDialog(
        nullptr, title, QString(),
        QStringLiteral("图片和视频 (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.mp4 *.mov *.avi *.mkv)"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The wait on finished is set up before the dialog opens, so its closing cannot be missed.
    auto closed = qCoro(dialog.data(), &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(closed);
    // The QPointer is null if the dialog was destroyed during the wait; there is then nothing to
    // read or delete.
    if (!dialog) co_return {};
    const QStringList files = dialog->selectedFiles();
    // Comes before the result is tested, so a cancelled dialog is released too; the selection is
    // already copied.
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return {};
    // The dialog itself sets no limit: with a limit of 3 and five files chosen, the first three
    // are kept.
    co_return files.mid(0, limit);
}

QCoro::Task<QString> uploadFeedbackFile(QString path) {
    auto uploading = ChatMediaUploader::instance().upload(nullptr, QStringLiteral("feedback_images"), path, {});
    const MediaUploadResult result = co_await std::move(uploading);
    // A success without a URL, or with an empty one, counts as a failure, so the caller never gets
    // an empty link.
    if (!result.success || !result.url || result.url->isEmpty()) {
        throw std::runtime_error(result.message.value_or(QStringLiteral("上传失败")).toStdString());
    }
    co_return *result.url;
}

class DesktopFeedbackAttachments final : public settings::FeedbackAttachments {
public:
    QCoro::Task<QStringList> pickImagesAndVideos(int limit, QString purpose) override {
        return pickFeedbackFiles(limit, std::move(purpose));
    }
    QCoro::Task<QString> uploadAttachment(QString path) override { return uploadFeedbackFile(std::move(path)); }
};

}  // namespace

std::shared_ptr<settings::FeedbackAttachments> makeFeedbackAttachments() {
    return std::make_shared<DesktopFeedbackAttachments>();
}

}  // namespace qv::app
