#include "app/avatar_upload_wiring.h"

#include <QFileDialog>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include "features/account/edit_profile_page_state.h"
#include "features/groups/qml/group_pages.h"
#include "im/content/chat_media_hooks.h"

namespace qv::app {
namespace {

QCoro::Task<MediaUploadResult> avatarUpload(QString path) {
    const auto upload = ChatMediaHooks::current().uploadFile;
    if (!upload) {
        MediaUploadResult none;
        none.message = QStringLiteral("上传服务不可用");
        co_return none;
    }
    auto uploading = upload(QStringLiteral("avatars"), std::move(path), {});
    MediaUploadResult result = co_await std::move(uploading);
    co_return result;
}

QCoro::Task<AvatarUploadRoad::Upload> ownAvatarUpload(QString path) {
    auto uploading = avatarUpload(std::move(path));
    const MediaUploadResult result = co_await std::move(uploading);
    AvatarUploadRoad::Upload answer;
    answer.success = result.success;
    answer.url = result.url.value_or(QString());
    answer.message = result.message.value_or(QString());
    co_return answer;
}

class AppGroupAvatarUploader final : public GroupAvatarUploader {
public:
    QCoro::Task<Result> uploadAvatar(QString localPath) override {
        auto uploading = avatarUpload(std::move(localPath));
        const MediaUploadResult result = co_await std::move(uploading);
        Result answer;
        answer.success = result.success;
        answer.url = result.url;
        answer.message = result.message.value_or(QString());
        co_return answer;
    }
};

}  // namespace

// The dialog runs without a nested event loop: a coroutine that blocked in
// exec() would hold every caller up the stack (a click's handler among
// them) until the dialog closed.
QCoro::Task<std::optional<QString>> pickPictureFile(QString title) {
    QPointer<QFileDialog> dialog =
        new QFileDialog(nullptr, title, QString(), QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    auto closed = qCoro(dialog.data(), &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(closed);
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty()) co_return std::nullopt;
    co_return files.first();
}

void bindAvatarUploads() {
    AvatarUploadRoad& own = AvatarUploadRoad::slot();
    own.pickImage = [](QString title) { return pickPictureFile(std::move(title)); };
    own.upload = [](QString path, QString) { return ownAvatarUpload(std::move(path)); };
    static AppGroupAvatarUploader groupUploader;
    ui::GroupPages::setAvatarTools([](QString title) { return pickPictureFile(std::move(title)); }, &groupUploader);
}

}  // namespace qv::app
