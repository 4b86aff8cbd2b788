#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv::app {

// The own avatar and the group avatar: a picture chosen in the desktop's
// file dialog goes to object storage under "avatars" through the upload
// service the chat's resend uses.
void bindAvatarUploads();

// A picture file chosen in the desktop's file dialog, or none when the
// user closes it.
QCoro::Task<std::optional<QString>> pickPictureFile(QString title);

}  // namespace qv::app
