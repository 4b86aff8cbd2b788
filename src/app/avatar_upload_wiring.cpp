#include "app/avatar_upload_wiring.h"
#include "app/page_services_wiring.h"

#include "features/account/edit_profile_page_state.h"
#include "im/content/chat_media.h"

namespace qv::app {
namespace {

QCoro::Task<AvatarUploadRoad::Upload> ownAvatarUpload(QString path) {
    auto uploading = avatarUpload(std::move(path));
    const MediaUploadResult result = co_await std::move(uploading);
    AvatarUploadRoad::Upload answer;
    answer.success = result.success;
    answer.url = result.url.value_or(QString());
    answer.message = result.message.value_or(QString());
    co_return answer;
}

}  // namespace

void bindAvatarUploads() {
    AvatarUploadRoad& own = AvatarUploadRoad::slot();
    own.pickImage = [](QString title) { return pickPictureFile(std::move(title)); };
    own.upload = [](QString path, QString) { return ownAvatarUpload(std::move(path)); };
}

}  // namespace qv::app
