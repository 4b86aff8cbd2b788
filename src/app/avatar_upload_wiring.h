#pragma once

namespace qv::app {

// The own avatar and the group avatar: a picture chosen in the desktop's
// file dialog goes to object storage under "avatars" through the upload
// service the chat's resend uses.
void bindAvatarUploads();

}  // namespace qv::app
