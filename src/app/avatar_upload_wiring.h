#pragma once

#include <memory>

namespace qv {
class AvatarUploader;
}

namespace qv::app {

// The own avatar: a picture chosen in the desktop's file dialog goes to
// object storage under "avatars" through the upload service the chat's
// resend uses.
std::shared_ptr<AvatarUploader> makeOwnAvatarUploader();

}  // namespace qv::app
