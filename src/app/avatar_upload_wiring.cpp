/*
 * Adapts the chat's media helpers to the avatar uploader interface, turning the media upload's
 * result into the interface's own answer.
 */
#include "app/avatar_upload_wiring.h"
#include "app/page_services_wiring.h"

#include "features/account/edit_profile_page_state.h"
#include "im/content/chat_media.h"

namespace qv::app {
namespace {

class MediaAvatarUploader final : public AvatarUploader {
public:
    QCoro::Task<std::optional<QString>> pickImage(QString title) override { return pickPictureFile(std::move(title)); }
    // The second argument is ignored, so its value changes nothing here.
    QCoro::Task<Upload> upload(QString path, QString) override {
        auto uploading = avatarUpload(std::move(path));
        const MediaUploadResult result = co_await std::move(uploading);
        Upload answer;
        answer.success = result.success;
        // A missing address or message becomes an empty string; failure is told by the success
        // flag.
        answer.url = result.url.value_or(QString());
        answer.message = result.message.value_or(QString());
        co_return answer;
    }
};

}  // namespace

std::shared_ptr<AvatarUploader> makeOwnAvatarUploader() { return std::make_shared<MediaAvatarUploader>(); }

}  // namespace qv::app
