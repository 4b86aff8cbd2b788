#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class QQmlEngine;
class QQuickItem;

namespace qv {
class AccountLifecycle;
class AccountServer;
class AvatarUploader;
class ProfileCommands;
class ProfileCache;
class AccountShell;
class ChatListController;
class ChatTransport;
class ConversationCommands;
class ConversationStore;
class DeviceSessionChannel;
class FriendEvents;
class GroupFriends;
class GroupAvatarUploader;
class GroupChannel;
class GroupStore;
class LocalMediaFiles;
class LocalSearch;
class MeetingStates;
class MediaProcessor;
class MediaUploader;
class MessageStore;
class ServerHistory;
class SignedInUserId;
class ProgramVersion;
class VoiceCapture;
}  // namespace qv

namespace qv::meetings {
class BeautyApplier;
}

namespace qv::settings {
class FeedbackAttachments;
class CacheCleanupService;
}  // namespace qv::settings

namespace qv::ui {

class AppVersion;
class Clipboard;
class DeepLinks;
class SignInSession;
class WalletEvents;
class MediaBackends;
class HomeBadgeSources;
class AccountSwitcher;
class ChatPageFactory;
class UrlOpener;

// The desktop's pickers: files for the chat and the send-files dialog, the
// chat's pictures and videos (at most limit, in the order picked), one
// picture (a custom sticker). An empty answer picked nothing.
class FilePickers {
public:
    virtual ~FilePickers() = default;
    virtual QCoro::Task<QStringList> pickFiles() = 0;
    virtual QCoro::Task<QStringList> pickMedia(int limit, QString title) = 0;
    virtual QCoro::Task<std::optional<QString>> pickPicture(QString title) = 0;
};

// What the pages ask of the signed-in account: its user id (empty while
// signed out), whether the peer of a conversation is a friend, and whether
// the account is an operator.
class AccountChecks {
public:
    virtual ~AccountChecks() = default;
    virtual QString currentUserId() = 0;
    virtual QCoro::Task<bool> checkFriendship(QVariantMap conversation, QString peerUserId) = 0;
    virtual bool isOperator() = 0;
};

// No one signed in (a service before the application attached its own):
// no id, no friend, no operator.
class NoAccountChecks final : public AccountChecks {
public:
    QString currentUserId() override { return {}; }
    QCoro::Task<bool> checkFriendship(QVariantMap, QString) override { co_return false; }
    bool isOperator() override { return false; }
};

// The favourite stickers: the local library and the server's pages. Each
// change answers whether it was made, with the text of a failure.
class StickerLibrary {
public:
    virtual ~StickerLibrary() = default;
    virtual QCoro::Task<QVariantList> favourites() = 0;
    virtual QCoro::Task<void> sync() = 0;
    // The picture made fit for a sticker, or none when it cannot be.
    virtual QCoro::Task<std::optional<QString>> prepare(QString path) = 0;
    virtual QCoro::Task<std::pair<std::optional<QVariantMap>, QString>> add(QString path) = 0;
    virtual QCoro::Task<std::pair<bool, QString>> remove(QString id) = 0;
    // A picture of a message, by its URL, kept as a favourite.
    virtual QCoro::Task<std::pair<bool, QString>> favoriteFromUrl(QString url) = 0;
};

// The code recognition of the viewers: the text of the first code in the
// picture at a URL (or none), and the page a found code leads to.
class CodeScanner {
public:
    virtual ~CodeScanner() = default;
    virtual QCoro::Task<std::optional<QString>> decode(QString url) = 0;
    virtual void open(QString text) = 0;
};

// Files handed to the desktop: a path opened with its default application
// (one whole argument, no command interpreter), a folder shown in the file
// manager; each answers whether the system took it.
class FileShell {
public:
    virtual ~FileShell() = default;
    virtual QCoro::Task<bool> openFile(QString path, std::optional<QString> type) = 0;
    virtual QCoro::Task<bool> showFolder(QString folder) = 0;
};

// The controller of a conversation list page: the signed-in session's
// conversations over the connection and the store.
class ChatListSource {
public:
    virtual ~ChatListSource() = default;
    virtual std::unique_ptr<ChatListController> createChatList() = 0;
};

// The device picker (the devices feature's) above a call's or a meeting's
// "设备" entry. A call's picker closes once the call, read from the
// "state" of callState, is neither active nor connecting.
class DevicePickers {
public:
    virtual ~DevicePickers() = default;
    virtual void showForCall(QQuickItem* button, QObject* callState) = 0;
    virtual void showForMeeting(QQuickItem* anchor) = 0;
};

// Where a beauty panel's values go: the meeting room in front, or null
// while there is none (the panel still shows and stores them).
class BeautyTarget {
public:
    virtual ~BeautyTarget() = default;
    virtual meetings::BeautyApplier* applier() = 0;
};

// The check for a newer client: its description ({hasUpdate,
// latestVersion, ...}), or none when it could not be read.
class UpdateCheck {
public:
    virtual ~UpdateCheck() = default;
    virtual QCoro::Task<std::optional<QVariantMap>> check() = 0;
};

// Rings someone: callType 1 video, anything else voice; the name and the
// avatar are shown while it rings.
class CallStarter {
public:
    virtual ~CallStarter() = default;
    virtual void startCall(QString userId, int callType, QString name, QString avatar) = 0;
};

// The services of the pages of one QML engine, installed on it by the
// application before it loads a page. A state made in QML finds them
// through its engine; a state made in C++ is handed them. A service left
// empty leaves its state as it is without it (nothing to pick, no code
// found, the process's own players and folders).
class PageServices : public QObject {
    Q_OBJECT

public:
    explicit PageServices(QObject* parent = nullptr);
    ~PageServices() override;

    std::shared_ptr<FilePickers> pickers;
    std::shared_ptr<AccountChecks> account;
    std::shared_ptr<StickerLibrary> stickers;
    std::shared_ptr<CodeScanner> codes;
    std::shared_ptr<FileShell> files;
    std::shared_ptr<MediaBackends> media;
    // The chat's media: its uploads, its picture and video processing, its
    // voice recorder and its files on this device.
    std::shared_ptr<MediaUploader> uploads;
    std::shared_ptr<MediaProcessor> mediaProcessing;
    std::shared_ptr<VoiceCapture> voiceCapture;
    std::shared_ptr<LocalMediaFiles> localMedia;
    std::shared_ptr<ChatListSource> chatList;
    // The upload of a group's new avatar (group info pages).
    std::shared_ptr<GroupAvatarUploader> groupAvatars;
    // The group side of the connection and the groups of the store (group
    // pages, group chats).
    std::shared_ptr<GroupChannel> groups;
    std::shared_ptr<GroupStore> groupStore;
    // The friend side of the connection (the chat's re-read of the lists).
    std::shared_ptr<FriendEvents> friendEvents;
    std::shared_ptr<DevicePickers> devicePickers;
    std::shared_ptr<BeautyTarget> beauty;
    std::shared_ptr<UpdateCheck> updates;
    // The call buttons of the chat, a profile and a contact's actions; none:
    // they offer no call.
    std::shared_ptr<CallStarter> calls;
    // The message tab's search over the signed-in user's store.
    std::shared_ptr<LocalSearch> search;
    // The conversations table and the commands its settings are sent with.
    std::shared_ptr<ConversationStore> conversations;
    std::shared_ptr<ConversationCommands> conversationCommands;
    // The server's history the details page clears (the stored messages
    // the pages beside a chat read are those of messages, below).
    std::shared_ptr<ServerHistory> serverHistory;
    // The signed-in user's id a shared card goes out in the name of.
    std::shared_ptr<SignedInUserId> signedInUserId;
    // The friends the group pages invite and make a group with.
    std::shared_ptr<GroupFriends> groupFriends;
    // The home shell's badge counts and its rail's account entries.
    std::shared_ptr<HomeBadgeSources> homeBadges;
    std::shared_ptr<AccountSwitcher> accountSwitcher;
    // Where a sign-in and a sign-out send the user (the account pages).
    std::shared_ptr<AccountShell> accountShell;
    // The signed-in session's start and end (the login page, the logouts).
    std::shared_ptr<AccountLifecycle> accountLifecycle;
    // The account pages' calls to the server and the version line under
    // their forms.
    std::shared_ptr<AccountServer> accountServer;
    std::shared_ptr<ProgramVersion> programVersion;
    // The connection's commands and events about the account's devices.
    std::shared_ptr<DeviceSessionChannel> deviceSessions;
    // The profile page's cached identity, its re-reads over the connection
    // and its new avatar's picker and upload.
    std::shared_ptr<ProfileCache> profileCache;
    std::shared_ptr<ProfileCommands> profileCommands;
    std::shared_ptr<AvatarUploader> avatarUploads;
    // The feedback page's picker and uploads.
    std::shared_ptr<settings::FeedbackAttachments> feedbackAttachments;
    // The settings row's cache clean-up.
    std::shared_ptr<settings::CacheCleanupService> cacheCleanup;
    // The clipboard the chat's input pastes from.
    std::shared_ptr<Clipboard> clipboard;
    // The program's version the settings show.
    std::shared_ptr<AppVersion> appVersion;
    // The messaging connection (its state and streams, which the chat, the
    // channels page and the shell's notices listen to, and the chat's
    // commands) and the stored messages of the chat and the pages beside it
    // (its details, pictures and search).
    std::shared_ptr<ChatTransport> transport;
    std::shared_ptr<MessageStore> messages;
    // What the root view's listeners hear: the application's links, the
    // sign-in as the shell shows it, and the connection's wallet events.
    std::shared_ptr<DeepLinks> deepLinks;
    std::shared_ptr<SignInSession> signInSession;
    std::shared_ptr<WalletEvents> walletEvents;
    // The chat page every opener of a conversation shows (the lists, the
    // search, the group and contact pages, the chat's own reopenings).
    std::shared_ptr<ChatPageFactory> chatPages;
    // What opens the pages' web links: the system's handler, or the app
    // tests' record.
    std::shared_ptr<UrlOpener> urlOpener;
    // What the previews of meeting invitations (the chat list, the chat's
    // rows and quotes, the forward picker) know of the meetings.
    std::shared_ptr<MeetingStates> meetingStates;
    // A service added here is added to entries() too, so that the test of
    // the application's wiring finds it missing until it is installed.

    // Each service by name, and whether it is installed: what the
    // application must fill.
    QList<std::pair<QString, bool>> entries() const;

    // The engine's services (made on first use, owned by the engine).
    static PageServices& installOn(QQmlEngine* engine);
    // Those of the engine that made object, else null.
    static PageServices* of(const QObject* object);
    static PageServices* ofEngine(const QQmlEngine* engine);
};

// A state's services: the ones it was handed, else its engine's.
inline PageServices* servicesFor(PageServices* handed, const QObject* state) {
    return handed ? handed : PageServices::of(state);
}

// One service of a state (null when none is installed), held by the caller
// for as long as it uses it.
template <class Service>
std::shared_ptr<Service> serviceOf(std::shared_ptr<Service> PageServices::*member, PageServices* handed,
                                   const QObject* state) {
    PageServices* services = servicesFor(handed, state);
    return services ? services->*member : nullptr;
}

}  // namespace qv::ui
