/*
 * Implements the interfaces that the pages use on top of the process's socket, database, REST
 * client and services; installPageServices puts these adapters into the PageServices of a QML
 * engine. A page's request runs through an adapter, often a coroutine that awaits a service and
 * turns its result into maps, optionals or plain strings. The picture picker and the save dialog
 * share chosenFile, which waits without blocking. The two device controllers and the save dialog
 * are function statics behind accessors, and an environment variable swaps the file and address
 * openers for recording ones.
 */
#include "app/page_services_wiring.h"
#include "app/home_shell_wiring.h"
#include "app/chat_media_wiring.h"
#include "app/avatar_upload_wiring.h"
#include "app/feedback_wiring.h"
#include "app/cache_cleanup_wiring.h"
#include "app/meeting_wiring.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include "core/net/api_client.h"
#include "data/db/im_database.h"
#include "features/account/account_server.h"
#include "features/account/device_sessions_page_state.h"
#include "features/account/edit_profile_page_state.h"
#include "features/calls/call_service.h"
#include "features/contacts/friend_check.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_service.h"
#include "features/groups/group_friends.h"
#include "features/devices/av_device_controller.h"
#include "features/devices/qml/device_pages.h"
#include "features/groups/group_info_page_state.h"
#include "features/meetings/meeting_media_room.h"
#include "features/settings/update_info.h"
#include "im/api/chat_transport.h"
#include "im/api/database_conversation_store.h"
#include "im/api/message_store.h"
#include "im/api/ws_conversation_commands.h"
#include "im/conversations/conversation_api.h"
#include "im/conversations/signed_in_user_id.h"
#include "im/content/chat_media.h"
#include "media/chat_media_uploader.h"
#include "im/api/connection_friends.h"
#include "im/api/connection_groups.h"
#include "im/conversations/chat_list_controller.h"
#include "im/conversations/search_service.h"
#include "im/ws/ws_client.h"
#include "media/media_transfer_service.h"
#include "media/sticker_store.h"
#include "im/content/content_types.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/kit/external_url.h"
#include "ui/kit/page_routes.h"
#include "ui/kit/page_services.h"
#include "ui/shell/deep_links.h"
#include "ui/kit/desktop_platform.h"
#include "ui/media/media_backends.h"
#include "ui/media/media_image_provider.h"
#include "ui/seams/feature_pages.h"

namespace qv::app {
namespace {

// Opens the dialog and waits for it without a nested event loop (see
// pickPictureFile): the one file chosen, or none when it was cancelled,
// closed empty or destroyed meanwhile.
QCoro::Task<std::optional<QString>> chosenFile(QPointer<QFileDialog> dialog) {
    // The wait is set up before open(), so that no finished signal can come before anyone listens.
    auto closed = qCoro(dialog.data(), &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(closed);
    // The dialog may have been destroyed while the coroutine was suspended; the QPointer is then
    // null and there is nothing to read or delete.
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // Done on acceptance and cancellation alike, since a dialog made without a parent has no other
    // owner to delete it.
    dialog->deleteLater();
    // Accepting with an empty selection counts as a cancel, so a caller that gets a value has a
    // path that is not empty.
    if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty()) co_return std::nullopt;
    co_return files.first();
}

// The desktop's save dialog, without a nested event loop (see
// pickPictureFile).
class DesktopSaveFileDialog final : public SaveFileDialog {
public:
    QCoro::Task<std::optional<QString>> choose(QString title, QString suggestedName, QString extensionFilter) override {
        // An extension of pdf becomes *.pdf, and an empty one leaves the dialog without a filter.
        const QString filter = extensionFilter.isEmpty() ? QString() : QStringLiteral("*.") + extensionFilter;
        QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title, suggestedName, filter);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(suggestedName);
        co_return co_await chosenFile(dialog);
    }
};

// The friends of the group pages: the local table through the friend
// service, and the server's list.
class FriendServiceGroupFriends final : public GroupFriends {
public:
    // Awaited here instead of returning the service's task: the service is a local, and it has to
    // live in this coroutine's frame until the reading is done. The facade in loadFriends is kept
    // alive the same way.
    QCoro::Task<QVariantList> localFriends() override {
        const FriendService service = FriendService::create();
        auto reading = service.localFriends();
        co_return co_await std::move(reading);
    }
    QCoro::Task<QVariantMap> loadFriends() override {
        FriendFacade facade;
        auto loading = facade.loadFriends();
        co_return co_await std::move(loading);
    }
};

class DesktopPickers final : public ui::FilePickers {
public:
    QCoro::Task<QStringList> pickFiles() override {
        co_return QFileDialog::getOpenFileNames(nullptr, QStringLiteral("选择文件"));
    }
    QCoro::Task<QStringList> pickMedia(int limit, QString title) override {
        QStringList picked = QFileDialog::getOpenFileNames(
            nullptr, title, QString(),
            QStringLiteral("图片和视频 (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.heif *.mp4 *.mov *.avi *.mkv "
                           "*.m4v *.3gp)"));
        // The dialog itself sets no limit, so surplus choices are dropped here: with a limit of 9
        // and 12 files picked, the first 9 are returned. A limit of 0 gives none, and -1 gives
        // them all.
        co_return picked.mid(0, limit);
    }
    QCoro::Task<std::optional<QString>> pickPicture(QString title) override {
        auto picking = pickPictureFile(std::move(title));
        co_return co_await std::move(picking);
    }
};

class SignedInAccountChecks final : public ui::AccountChecks {
public:
    // Empty when nobody is signed in or the user's map has no id, so an empty result must not be
    // taken for a user.
    QString currentUserId() override {
        const auto info = WsClient::instance().currentUserInfo();
        return info ? info->value(QStringLiteral("id")).toString() : QString();
    }
    // The check object holds the outcome, so friendship() is read after the run has finished, and
    // the object stays in this frame until then.
    QCoro::Task<bool> checkFriendship(QVariantMap conversation, QString peerUserId) override {
        FriendCheck check(std::move(conversation));
        auto run = check.checkFriendship(peerUserId);
        co_await std::move(run);
        co_return check.friendship();
    }
    bool isOperator() override {
        const auto info = WsClient::instance().currentUserInfo();
        return info && isTrue(info->value(QStringLiteral("isOperator")));
    }
};

// The favourites: the local library, the server's pages through the
// sticker store.
class StoreStickerLibrary final : public ui::StickerLibrary {
public:
    QCoro::Task<QVariantList> favourites() override {
        auto loading = StickerService::instance().loadFavorites();
        const QList<FavoriteSticker> favourites = co_await std::move(loading);
        QVariantList maps;
        for (const FavoriteSticker& sticker : favourites) maps.append(sticker.toMap());
        co_return maps;
    }
    QCoro::Task<void> sync() override { return StickerService::instance().store().syncFromServer(); }
    QCoro::Task<std::optional<QString>> prepare(QString path) override {
        return StickerService::instance().store().preprocess(std::move(path));
    }
    // The pair is the saved sticker, empty when the upload yielded none, and the error text, empty
    // when the store gave none.
    QCoro::Task<std::pair<std::optional<QVariantMap>, QString>> add(QString path) override {
        auto adding = StickerService::instance().store().uploadAndSave(path);
        const StickerResult result = co_await std::move(adding);
        std::optional<QVariantMap> sticker;
        if (result.sticker) sticker = result.sticker->toMap();
        co_return std::make_pair(sticker, result.error.value_or(QString()));
    }
    QCoro::Task<std::pair<bool, QString>> remove(QString id) override {
        auto removing = StickerService::instance().store().remove(id);
        const auto result = co_await std::move(removing);
        co_return std::pair<bool, QString>{result.first, result.second.value_or(QString())};
    }
    // Success means that the store returned a sticker; the sticker itself is dropped, and just the
    // yes or no goes on with the error text.
    QCoro::Task<std::pair<bool, QString>> favoriteFromUrl(QString url) override {
        auto adding = StickerService::instance().store().favoriteFromUrl(url);
        const StickerResult result = co_await std::move(adding);
        co_return std::pair<bool, QString>{result.sticker.has_value(), result.error.value_or(QString())};
    }
};

// What a recognised code opens, in the place of the viewer it was found
// in: the scanned-code page routes the text (a user's page, a group's
// landing page, the external link page, or the text itself), so that the
// service's own invite addresses never go to the system browser.
class ScannedCodePages final : public ui::CodeScanner {
public:
    QCoro::Task<std::optional<QString>> decode(QString url) override {
        return ui::decodeQrFromImageUrl(std::move(url));
    }
    void open(QString text) override {
        QQuickItem* navigator = ui::rootNavigatorItem();
        const QUrl page = ui::FeaturePages::urlOf(ui::FeaturePages::ScannedCode);
        // Without a root navigator or a URL for the scanned-code page nothing opens, and the
        // caller is not told.
        if (!navigator || page.isEmpty()) return;
        const QVariantMap properties{{QStringLiteral("code"), text}};
        // pushPage is looked up by name at run time and its arguments travel as QVariant, as QML
        // functions take them. A changed name or argument count would still compile and fail when
        // a code is opened.
        QMetaObject::invokeMethod(navigator, "pushPage", Q_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant(int(ui::PageRoutes::SlideFade))),
                                  Q_ARG(QVariant, properties));
    }
};

class PlatformFileShell final : public ui::FileShell {
public:
    QCoro::Task<bool> openFile(QString path, std::optional<QString> type) override {
        return shell_.openFileWithShell(std::move(path), std::move(type));
    }
    QCoro::Task<bool> showFolder(QString folder) override {
        return shell_.openFileWithShell(std::move(folder), std::nullopt);
    }

private:
    // A member rather than a local, because the task from openFileWithShell may still be running
    // after the method has returned.
    ui::SystemDesktopShell shell_;
};

// What is opened, written down one a line in the file that
// QUORVANE_OPENED_URLS names: the app tests read what a tap opened without
// a desktop or a browser.
bool recordOpened(const QString& path, const QUrl& url) {
    // Append keeps the lines already written, so the openings stand in the order they happened.
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text)) return false;
    // Full encoding turns a space into %20 and a line break into %0A, so an entry cannot spill
    // over two lines.
    file.write(url.toString(QUrl::FullyEncoded).toUtf8() + '\n');
    return true;
}

// Files and folders the file page opens, written down.
class RecordingFileShell final : public ui::FileShell {
public:
    explicit RecordingFileShell(QString path) : path_(std::move(path)) {}
    // The type is ignored, and the answer says whether the line was written, not whether anything
    // opened.
    QCoro::Task<bool> openFile(QString path, std::optional<QString>) override {
        co_return recordOpened(path_, QUrl::fromLocalFile(path));
    }
    QCoro::Task<bool> showFolder(QString folder) override {
        co_return recordOpened(path_, QUrl::fromLocalFile(folder));
    }

private:
    QString path_;
};

// Web addresses the pages open, written down beside the files.
class RecordingUrlOpener final : public ui::UrlOpener {
public:
    explicit RecordingUrlOpener(QString path) : path_(std::move(path)) {}
    // Shares its file with RecordingFileShell: installPageServices gives both the same path, and
    // each write opens and closes the file on its own.
    bool open(const QUrl& url) override { return recordOpened(path_, url); }

private:
    QString path_;
};

// Each list page's controller over the process's connection and store,
// whose services are made once, here.
class SessionChatLists final : public ui::ChatListSource {
public:
    // The transport and message store are shared with the PageServices, while the group channel,
    // the conversation commands and the stores are made for this object and serve each list it
    // creates.
    SessionChatLists(std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages, WsClient& ws,
                     ImDatabase& db)
        : transport_(std::move(transport)),
          messages_(std::move(messages)),
          conversations_{std::make_shared<DatabaseConversationStore>(db), std::make_shared<WsConversationCommands>(ws)},
          groups_(std::make_shared<ConnectionGroupChannel>(&ws)),
          store_(std::make_shared<DatabaseChatListStore>(db)),
          deletion_(std::make_shared<RestConversationDeletion>(ApiClient::instance())),
          userId_(std::make_shared<ProtectedUserId>()) {}
    // The caller owns the controller, but the services given to it are the same for each list, so
    // a change to one of them touches all open lists.
    std::unique_ptr<ChatListController> createChatList() override {
        return std::make_unique<ChatListController>(transport_, messages_, conversations_, groups_, store_, deletion_,
                                                    userId_);
    }

private:
    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<MessageStore> messages_;
    ConversationAccess conversations_;
    std::shared_ptr<GroupChannel> groups_;
    std::shared_ptr<ChatListStore> store_;
    std::shared_ptr<ConversationDeletion> deletion_;
    std::shared_ptr<SignedInUserId> userId_;
};

class ObjectStorageGroupAvatars final : public GroupAvatarUploader {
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

class DeviceSelectionPopups final : public ui::DevicePickers {
public:
    // Calls and meetings have separate device controllers, and each popup must be given its own.
    // The call's popup also gets the call's state object, which the meeting's does without.
    void showForCall(QQuickItem* button, QObject* callState) override {
        devices::DevicePages::showDeviceSelectionPopup(button, &callDevices(), callState);
    }
    void showForMeeting(QQuickItem* anchor) override {
        devices::DevicePages::showDeviceSelectionPopup(anchor, &meetingDevices());
    }
};

// The room a meeting's beauty panel filters: the one the user is in.
class MeetingRoomBeauty final : public ui::BeautyTarget {
public:
    meetings::BeautyApplier* applier() override {
        meetings::MeetingMediaRoom& room = meetings::MeetingMediaRoom::instance();
        // Null outside a room. The pointer is to the process's one room, which the caller does not
        // own; ask for it again rather than keep it, since leaving the room changes the answer.
        return room.inRoom() ? &room : nullptr;
    }
};

// The server's word on a newer client.
class ServerUpdateCheck final : public ui::UpdateCheck {
public:
    QCoro::Task<std::optional<QVariantMap>> check() override {
        const std::optional<settings::UpdateInfo> info = co_await settings::checkForUpdate();
        if (!info) co_return std::nullopt;
        co_return info->toMap();
    }
};

// The chat's call button, a profile's "音视频通话" and a contact's "拨打电话"
// ring the same way.
class CallServiceCalls final : public ui::CallStarter {
public:
    void startCall(QString userId, int callType, QString name, QString avatar) override {
        calls::CallService::instance().startCall(userId, callType, name, avatar);
    }
};

// The viewers' saves go to the desktop's dialog when there is no Downloads
// folder; everything else is the process's own.
class DesktopMediaBackends final : public ui::MediaBackends {
public:
    // Points at the static object behind desktopSaveDialog(), so it stays valid and must not be
    // deleted.
    SaveFileDialog* saveDialog() override { return &desktopSaveDialog(); }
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
    // chosenFile takes over the dialog and deletes it, so it must not be touched after this.
    co_return co_await chosenFile(dialog);
}

QCoro::Task<MediaUploadResult> avatarUpload(QString path) {
    // The uploader lives in this coroutine's frame until the upload has ended, as the awaited task
    // was started on it.
    ObjectStorageMediaUploader uploader;
    auto uploading = uploader.uploadFile(QStringLiteral("avatars"), std::move(path), {});
    MediaUploadResult result = co_await std::move(uploading);
    co_return result;
}

// Made on first use and never deleted, so the reference holds to the end of the process and no
// destructor runs during static teardown.
devices::AvDeviceController& callDevices() {
    static auto* controller = new devices::AvDeviceController();
    return *controller;
}

// An object apart from the calls' one: the meeting engine's attach and dispose act on this
// controller and not on that of the calls.
devices::AvDeviceController& meetingDevices() {
    static auto* controller = new devices::AvDeviceController();
    return *controller;
}

// Each call makes a new object; the class has no fields and reads the current user when asked, so
// two of them cannot disagree.
std::shared_ptr<ui::AccountChecks> makeAccountChecks() { return std::make_shared<SignedInAccountChecks>(); }

// One object can serve overlapping requests, since choose() makes a new QFileDialog each time and
// keeps nothing in the object.
SaveFileDialog& desktopSaveDialog() {
    static DesktopSaveFileDialog dialog;
    return dialog;
}

// Fills the engine's services and returns them, so that the caller can go on with the same object.
// The order of the assignments matters where one service is built from another or a parameter is
// moved.
ui::PageServices& installPageServices(QQmlEngine* engine, std::shared_ptr<ChatTransport> transport,
                                      std::shared_ptr<MessageStore> messages,
                                      std::shared_ptr<ui::ChatPageFactory> chatPages) {
    ui::PageServices& services = ui::PageServices::installOn(engine);
    services.pickers = std::make_shared<DesktopPickers>();
    services.account = std::make_shared<SignedInAccountChecks>();
    services.stickers = std::make_shared<StoreStickerLibrary>();
    services.codes = std::make_shared<ScannedCodePages>();
    // Read once, here: setting the variable later changes nothing for services already installed.
    // Unset and empty mean the same.
    const QString opened = qEnvironmentVariable("QUORVANE_OPENED_URLS");
    if (opened.isEmpty()) {
        services.files = std::make_shared<PlatformFileShell>();
        services.urlOpener = std::make_shared<ui::DesktopUrlOpener>();
    } else {
        services.files = std::make_shared<RecordingFileShell>(opened);
        services.urlOpener = std::make_shared<RecordingUrlOpener>(opened);
    }
    services.media = std::make_shared<DesktopMediaBackends>();
    installChatMedia(services);
    // Both pointers are copied, as they are needed again below; moving them at this point would
    // leave services.transport and services.messages null.
    services.chatList =
        std::make_shared<SessionChatLists>(transport, messages, WsClient::instance(), ImDatabase::instance());
    services.groupAvatars = std::make_shared<ObjectStorageGroupAvatars>();
    services.groups = std::make_shared<ConnectionGroupChannel>(&WsClient::instance());
    services.groupStore = std::make_shared<StoredGroups>(&ImDatabase::instance());
    services.friendEvents = std::make_shared<ConnectionFriendEvents>(&WsClient::instance());
    services.devicePickers = std::make_shared<DeviceSelectionPopups>();
    services.beauty = std::make_shared<MeetingRoomBeauty>();
    services.updates = std::make_shared<ServerUpdateCheck>();
    services.calls = std::make_shared<CallServiceCalls>();
    services.search = std::make_shared<SearchService>(std::make_shared<StoreSearchIndex>(ImDatabase::instance()));
    services.conversations = std::make_shared<DatabaseConversationStore>(ImDatabase::instance());
    services.conversationCommands = std::make_shared<WsConversationCommands>(WsClient::instance());
    services.serverHistory = std::make_shared<RestServerHistory>(ApiClient::instance());
    // The pages get the id from a PreferencesUserId, while the chat lists use a ProtectedUserId,
    // so replacing one source does not change the other.
    services.signedInUserId = std::make_shared<PreferencesUserId>();
    services.groupFriends = std::make_shared<FriendServiceGroupFriends>();
    services.homeBadges = makeHomeBadgeSources();
    services.accountShell = makeAccountShell();
    services.accountLifecycle = makeAccountLifecycle(WsClient::instance(), ImDatabase::instance());
    services.accountServer = std::make_shared<SdkAccountServer>();
    services.programVersion = std::make_shared<ExecutableProgramVersion>();
    services.deviceSessions = std::make_shared<ConnectionDeviceSessions>(WsClient::instance());
    services.profileCache = std::make_shared<PreferencesProfileCache>();
    services.profileCommands = std::make_shared<WsProfileCommands>(WsClient::instance());
    services.avatarUploads = makeOwnAvatarUploader();
    services.feedbackAttachments = makeFeedbackAttachments();
    services.cacheCleanup = makeCacheCleanup();
    // Built from the shell and the lifecycle, so it must stay below the lines that set them.
    services.accountSwitcher = makeAccountSwitcher(services.accountShell, services.accountLifecycle);
    services.clipboard = std::make_shared<ui::SystemClipboard>();
    services.appVersion = std::make_shared<ui::ExecutableAppVersion>();
    // The last use of the transport and message store parameters, so they are moved; nothing below
    // may read them.
    services.transport = std::move(transport);
    services.messages = std::move(messages);
    services.deepLinks = std::make_shared<ui::ServiceDeepLinks>(ui::DeepLinkService::instance());
    services.signInSession = std::make_shared<ui::ShellSignInSession>();
    services.walletEvents = std::make_shared<ui::WsWalletEvents>(WsClient::instance());
    services.chatPages = std::move(chatPages);
    services.meetingStates = std::make_shared<NotifiedMeetingStates>(meetings::MeetingStatusNotifier::instance());
    return services;
}

}  // namespace qv::app
