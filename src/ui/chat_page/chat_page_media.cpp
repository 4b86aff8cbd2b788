// The chat page's part of dropped and pasted files: the two confirmations
// and the one-after-another sending of what was confirmed.

#include <QBuffer>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/console_log_buffer.h"
#include "im/content/chat_media.h"
#include "im/content/media_content.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/kit/app_toast.h"

namespace qv::ui {
namespace {}  // namespace

// The extension that names picture bytes by what they are ("png", "jpg",
// ...), from their content; "" for bytes no decoder here reads.
QString pastedImageExtension(const QByteArray& bytes) {
    // QImageReader reads from a device, so the bytes are wrapped in a memory buffer that must be
    // open before the format is asked.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    // Qt's "jpeg" becomes "jpg"; other names pass unchanged, so "png" stays "png" and an unknown
    // format stays empty.
    if (format == "jpeg") return QStringLiteral("jpg");
    return QString::fromLatin1(format);
}

QCoro::Task<void> ChatPageState::pickAndSendFile() {
    QPointer<ChatPageState> self(this);
    const std::shared_ptr<FilePickers> pickers = serviceOf(&PageServices::pickers, services_, this);
    if (!pickers) co_return;
    auto picking = pickers->pickFiles();
    const QStringList picked = co_await std::move(picking);
    // The page may close while the picker is open, so self is tested before any member is read. Of
    // several picked files the first one is sent.
    if (!self || picked.isEmpty() || picked.first().isEmpty() || !controller_) co_return;
    auto sending = controller_->media().sendFileAt(picked.first());
    co_await std::move(sending);
}

QCoro::Task<void> ChatPageState::pickAndSendMedia() {
    QPointer<ChatPageState> self(this);
    // The destructor sets this shared flag to false before it resolves a waiting review. A
    // QPointer still looks valid at that moment, because QObject clears it later, so both are
    // checked after each wait that goes on to use members.
    std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<FilePickers> pickers = serviceOf(&PageServices::pickers, services_, this);
    if (!pickers) co_return;
    auto picking = pickers->pickMedia(kMediaPickLimit, QStringLiteral("发送聊天图片或视频"));
    QStringList picked = co_await std::move(picking);
    if (!*alive || !self || !controller_) co_return;
    // Empty paths go before the limit is applied, so they take no place among the allowed items.
    picked.removeAll(QString());
    if (picked.isEmpty()) co_return;
    QList<PickedMedia> items;
    for (const QString& path : picked.mid(0, kMediaPickLimit)) {
        items.append(PickedMedia::fromPath(path, mimeTypeForFileName(path), MediaSource::gallery));
    }
    // A video goes alone: picking a.jpg, b.mp4 and c.mp4 leaves just b.mp4, with a toast to say
    // so. Several pictures without a video stay together.
    const auto video = std::find_if(items.cbegin(), items.cend(), [](const PickedMedia& m) { return isVideoFile(m); });
    if (video != items.cend() && items.size() > 1) {
        AppToast::instance().show(QStringLiteral("视频只能单独发送，已发送第一个视频"), AppToast::Info);
        items = {*video};
    }
    // The first item speaks for the whole list here, which is by now either one video or pictures
    // alone.
    if (!isVideoFile(items.first())) {
        // Pictures are looked at first: the editor for one, the preview for
        // several. An answer shorter than the question sends nothing.
        QStringList paths;
        for (const PickedMedia& item : items) paths.append(item.path);
        // A review still waiting from an earlier pick gets an empty answer, whose size cannot
        // match its pictures, so that pick sends nothing.
        if (review_) review_->resolve({});
        auto review = std::make_shared<SharedFlight<QStringList>>();
        // Stored before the signal, so that a handler answering at once through picturesReviewed()
        // finds the review to resolve.
        review_ = review;
        Q_EMIT picturesReviewRequested(paths);
        const QStringList answered = co_await review->wait();
        if (!*alive || !self || !controller_) co_return;
        // A newer pick may have put its own review here, which must stay.
        if (review_ == review) review_.reset();
        if (answered.size() != items.size()) co_return;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString path = answered.at(i);
            // An empty or unchanged path keeps the picked item. An edited one replaces it with the
            // same type and source, named by its last part: "/tmp/edit_1.png" becomes
            // "edit_1.png".
            if (path.isEmpty() || path == items.at(i).path) continue;
            items[i] = PickedMedia::fromPath(path, items.at(i).mimeType, items.at(i).source,
                                             path.section(QLatin1Char('/'), -1));
        }
    }
    // Holds on to the controller of this moment. If the page changes chat during the sending, that
    // controller is disposed and the loop stops, so the remaining items do not land in the new
    // chat.
    QPointer<ChatMessageController> controller(controller_.get());
    for (const PickedMedia& item : items) {
        if (!self || !controller || controller->isDisposed()) co_return;
        auto sending = controller->media().sendMediaFile(item, QStringLiteral("media"));
        co_await std::move(sending);
    }
}

void ChatPageState::picturesReviewed(const QStringList& paths) {
    // The review is taken out before it is resolved, so a second answer finds nothing and is
    // ignored.
    if (auto review = std::exchange(review_, {})) review->resolve(paths);
}

void ChatPageState::sendDroppedFiles(const QStringList& paths) {
    if (paths.isEmpty() || !controller_) return;
    // One picture gets the picture confirmation. Several files, another kind of file or a HEIC
    // picture go to the files dialog below.
    if (paths.size() == 1 && isImageFile(paths.first()) && !isHeicFile(paths.first())) {
        imagePath_ = paths.first();
        imageSource_ = QStringLiteral("drop");
        Q_EMIT sendDialogsChanged();
        return;
    }
    // A new drop replaces a dialog that is still open.
    if (filesDialog_) filesDialog_->deleteLater();
    SendFilesDialogState::FilePicker picker;
    if (auto pickers = serviceOf(&PageServices::pickers, services_, this)) {
        // The lambda shares ownership of the pickers, so they live as long as the dialog may call
        // them. Without the service the picker stays empty.
        picker = [pickers] { return pickers->pickFiles(); };
    }
    auto* dialog = new SendFilesDialogState(paths, std::move(picker), this);
    filesDialog_ = dialog;
    connect(dialog, &SendFilesDialogState::finished, this, [this, dialog](const QStringList& files) {
        // A later drop may have put another dialog in filesDialog_, so the field is cleared only
        // while it still names this one.
        if (filesDialog_ == dialog) filesDialog_ = nullptr;
        dialog->deleteLater();
        Q_EMIT sendDialogsChanged();
        if (!files.isEmpty()) spawn(sendFiles(files), QStringLiteral("send files"));
    });
    connect(dialog, &SendFilesDialogState::cancelled, this, [this, dialog] {
        if (filesDialog_ == dialog) filesDialog_ = nullptr;
        dialog->deleteLater();
        Q_EMIT sendDialogsChanged();
    });
    Q_EMIT sendDialogsChanged();
}

void ChatPageState::sendPastedImageBytes(const QByteArray& bytes) {
    const QString extension = pastedImageExtension(bytes);
    if (bytes.isEmpty() || extension.isEmpty()) {
        consoleLog(QStringLiteral("[PASTE] image-bytes not a readable picture bytes=%1").arg(bytes.size()));
        return;
    }
    const QString own = chatMedia().files->temporaryFolder();
    const QString folder = own.isEmpty() ? QDir::tempPath() : own;
    // The time in milliseconds makes the name: a PNG pasted at 1700000000000 becomes
    // "paste_1700000000000.png".
    const QString path =
        folder + QStringLiteral("/paste_") + QString::number(Clock::instance().nowMs()) + QLatin1Char('.') + extension;
    QFile file(path);
    // A write that stores fewer bytes than given counts as failed, so no cut-off picture is
    // offered for sending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        consoleLog(QStringLiteral("[PASTE] image-bytes write failed: ") + file.errorString());
        return;
    }
    file.close();
    consoleLog(QStringLiteral("[PASTE] image-bytes -> temp file path=%1 bytes=%2 mime=%3")
                   .arg(path)
                   .arg(bytes.size())
                   .arg(mimeTypeForFileName(path).value_or(QStringLiteral("application/octet-stream"))));
    if (!controller_) return;
    imagePath_ = path;
    imageSource_ = QStringLiteral("paste.image_bytes");
    Q_EMIT sendDialogsChanged();
}

void ChatPageState::confirmSendImage(const QString& file) {
    // Emptying imagePath_ closes the confirmation, and an empty old value means none was open, so
    // a second confirm sends nothing. With "/a.png" open, an empty file sends "/a.png" and
    // "/b.png" sends "/b.png" in its place.
    const QString opened = std::exchange(imagePath_, QString());
    const QString path = opened.isEmpty() ? QString() : file.isEmpty() ? opened : file;
    const QString source = imageSource_;
    Q_EMIT sendDialogsChanged();
    if (path.isEmpty() || !controller_) return;
    // A dropped picture takes the road of dropped files, with its HEIC check; a pasted one is sent
    // directly under its own source name.
    if (source == QLatin1String("drop")) {
        spawn(sendFiles({path}), QStringLiteral("send dropped picture"));
        return;
    }
    const PickedMedia picked = PickedMedia::fromPath(
        path, mimeTypeForFileName(path).value_or(QStringLiteral("application/octet-stream")), MediaSource::file);
    spawn(controller_->media().sendMediaFile(picked, source), QStringLiteral("send pasted picture"));
}

void ChatPageState::cancelSendImage() {
    if (imagePath_.isEmpty()) return;
    imagePath_.clear();
    Q_EMIT sendDialogsChanged();
}

QCoro::Task<void> ChatPageState::sendFiles(QStringList files) {
    QPointer<ChatPageState> self(this);
    // As in pickAndSendMedia(), the files stay with the chat they were confirmed in.
    QPointer<ChatMessageController> controller(controller_.get());
    for (const QString& path : files) {
        if (!self || !controller || controller->isDisposed()) co_return;
        const QString lower = path.toLower();
        if (lower.endsWith(QLatin1String(".heic")) || lower.endsWith(QLatin1String(".heif"))) {
            consoleLog(QStringLiteral("[PASTE] unsupported Windows image format path=") + path);
            AppToast::instance().show(heicPasteRefusalText(), AppToast::Info);
            // A refused picture is skipped with a toast, and the files after it are still sent.
            continue;
        }
        if (isImageFile(path) || isVideoPath(path)) {
            const QString mime = mimeTypeForFileName(path).value_or(isVideoPath(path) ? QStringLiteral("video/mp4")
                                                                                      : QStringLiteral("image/jpeg"));
            consoleLog(QStringLiteral("[PASTE] sending clipboard file path=%1 mime=%2").arg(path, mime));
            auto sending = controller->media().sendMediaFile(PickedMedia::fromPath(path, mime, MediaSource::file),
                                                             QStringLiteral("paste.files"));
            // Waiting for each file before starting the next keeps them in the given order.
            co_await std::move(sending);
        } else {
            auto sending = controller->media().sendFileAt(path);
            co_await std::move(sending);
        }
    }
}

}  // namespace qv::ui
