#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QQmlEngine;

namespace qv {
class ChatTransport;
class MessageStore;
class SaveFileDialog;
struct MediaUploadResult;
}  // namespace qv

namespace qv::devices {
class AvDeviceController;
}

namespace qv::ui {
class AccountChecks;
class ChatPageFactory;
class PageServices;
}  // namespace qv::ui

namespace qv::app {

// The services of the pages one engine shows, installed on it before it
// loads a page: the desktop's pickers and save dialog, the account's checks,
// the sticker library, the code recognition of the viewers and the file
// shell and the web links' opener (with QUORVANE_OPENED_URLS, ones that
// write down what they open), the chat's connection and store as the
// process made them, and the chat page of that engine.
ui::PageServices& installPageServices(QQmlEngine* engine, std::shared_ptr<ChatTransport> transport,
                                      std::shared_ptr<MessageStore> messages,
                                      std::shared_ptr<ui::ChatPageFactory> chatPages);

// The desktop's picture picker and save dialog, shared with the avatar
// pages.
QCoro::Task<std::optional<QString>> pickPictureFile(QString title);
SaveFileDialog& desktopSaveDialog();

// The devices of calls and of meetings: one controller each for the life
// of the process, attached at each room entry.
devices::AvDeviceController& callDevices();
devices::AvDeviceController& meetingDevices();

// The signed-in account's checks over the process's connection (its user
// id as the connection's user info names it).
std::shared_ptr<ui::AccountChecks> makeAccountChecks();

// A picture into object storage under "avatars", through the upload
// service the chat's resend uses.
QCoro::Task<MediaUploadResult> avatarUpload(QString path);

}  // namespace qv::app
