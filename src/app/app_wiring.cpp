#include "app/app_wiring.h"
#include "app/pages_wiring.h"
#include "app/avatar_upload_wiring.h"
#include "app/call_wiring.h"
#include "app/meeting_controls_wiring.h"
#include "app/meeting_wiring.h"
#include "app/meeting_interactions_wiring.h"
#include "app/maintenance_wiring.h"
#include "app/moments_wiring.h"
#include "app/idle_memory_release.h"
#include "app/page_services_wiring.h"

#include "ui/media/media_image_provider.h"

#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include "core/base/debug_console.h"
#include "core/boot/sdk_wiring.h"
#include "core/logging/error_hooks.h"
#include "core/net/api_client.h"
#include "core/net/api_wiring.h"
#include "core/net/http_client.h"
#include "core/net/ws_hooks.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/sdk_paths.h"
#include "im/content/chat_media_hooks.h"
#include "media/chat_media_uploader.h"
#include "media/upload_service.h"
#include "media/video_size_probe.h"
#include "media/video_thumbnailer.h"
#include "media/processing/media_processing_service.h"
#include "data/db/im_database.h"
#include "im/api/database_message_store.h"
#include "im/api/ws_chat_transport.h"
#include "features/account/account_lifecycle.h"
#include "features/account/push_binding_service.h"
#include "features/contacts/contacts_wiring.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_service.h"
#include "features/groups/group_friends.h"
#include "im/api/wire_sdk.h"
#include "im/ws/ws_client.h"
#include "core/base/spawn.h"
#include "ui/kit/app_toast.h"
#include "ui/chat_page/chat_page_state.h"
#include "media/processing/sticker_preprocessor.h"
#include "media/processing/voice_recorder.h"
#include "media/mpv_voice_adapter.h"
#include "media/sticker_store.h"
#include "im/api/feature_hook_records.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/deep_links.h"
#include "ui/kit/external_url.h"
#include "ui/shell/home_shell_hooks.h"
#include "ui/shell/shell_controller.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/seams/feature_pages.h"
#include "ui/kit/page_routes.h"
#include "features/groups/qml/group_pages.h"
#include "platform/linux/rtc/rtc_engine_loader.h"
#include "platform/rtc/rtc_video_sinks.h"
#include "ui/shell/desktop_notification_service.h"
#include "ui/shell/in_app_message_banner.h"

namespace qv::app {
namespace {

QCoro::Task<void> wiringReportBindingActive(QString bindingUid) {
    PushBindingApi api;
    auto reporting = api.reportActive(bindingUid);
    co_await std::move(reporting);
}

QCoro::Task<QVariantMap> wiringUserProfile(QString userId) {
    FriendFacade facade;
    auto fetching = facade.getUserProfile(userId);
    co_return co_await std::move(fetching);
}

constexpr const char* kUserInfoPageDir = "qrc:/qt-project.org/imports/Quorvane/Contacts/";

// A user reached by a link or a code: the user page as a route on the root
// navigator.
void wiringShowUserInfo(const QVariantMap& user, const QString& userId) {
    QQuickItem* navigator = ui::rootNavigatorItem();
    if (!navigator) return;
    const QVariantMap properties{{QStringLiteral("user"), ensureUserMapIds(user, userId)}};
    QMetaObject::invokeMethod(
        navigator, "pushPage",
        Q_ARG(QVariant, QUrl(QString::fromLatin1(kUserInfoPageDir) + QStringLiteral("UserInfoPage.qml"))),
        Q_ARG(QVariant, QVariant(int(ui::PageRoutes::SlideFade))), Q_ARG(QVariant, properties));
}

// The friends of the group pages: the local table, and the server's list.
QCoro::Task<QVariantList> wiringLocalFriends() {
    const FriendService service = FriendService::create();
    auto reading = service.localFriends();
    co_return co_await std::move(reading);
}

QCoro::Task<QVariantMap> wiringLoadFriends() {
    FriendFacade facade;
    auto loading = facade.loadFriends();
    co_return co_await std::move(loading);
}

}  // namespace

QString localRealtimeBase(const QString& apiBaseUrl) {
    const QUrl url(apiBaseUrl);
    const QString host = url.host();
    const bool loopback = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    if (!loopback || url.scheme() != QLatin1String("http") || url.port() <= 0 || url.port() >= 65535) {
        return {};
    }
    // The path of the node the local server announces: the node applied
    // once the node list is in then names the same socket, and a session
    // signed in before that goes on instead of being cut and made anew.
    return QStringLiteral("ws://%1:%2/websocket").arg(host).arg(url.port() + 1);
}

namespace {

// The sticker store prepares a picture before it uploads it.
void bindStickerPanel() {
    StickerStore::instance().setPreprocessor(
        [](QString path) { return StickerPreprocessor::prepare(std::move(path)); });
}

}  // namespace

// The chat's media roads: the object-storage uploaders and the picture
// processing of the views' layer.
void bindChatMedia() {
    ChatMediaHooks hooks;
    hooks.upload = [](UploadCancelTokenPtr token, QString category, QString path, UploadProgressFn progress,
                      std::optional<QByteArray> thumbnail) {
        return ChatMediaUploader::instance().upload(std::move(token), std::move(category), std::move(path),
                                                    std::move(progress), std::move(thumbnail));
    };
    hooks.uploadFile = [](QString category, QString path, UploadProgressFn progress) -> QCoro::Task<MediaUploadResult> {
        // One service per upload, as the resend asks of it.
        auto service = std::make_shared<UploadService>();
        auto uploading = service->upload(std::move(category), std::move(path), std::move(progress));
        MediaUploadResult result = co_await std::move(uploading);
        co_return result;
    };
    hooks.processImage = [](QString path) { return MediaProcessingService::processImage(std::move(path)); };
    hooks.generateImageThumbnail = [](QString path) {
        return MediaProcessingService::generateImageThumbnail(std::move(path));
    };
    hooks.getImageDimensions = [](QString path) { return MediaProcessingService::getImageDimensions(std::move(path)); };
    hooks.createVideoThumbnail = [](QString video, QString target) {
        return createVideoThumbnail(std::move(video), std::move(target));
    };
    hooks.probeVideoDimensions = [](QString path) { return probeVideoDimensions(std::move(path)); };
    hooks.temporaryFolder = [] { return temporaryDirectory(); };
    hooks.microphonePermission = [](bool ask) { return VoiceRecorder::instance().hasMicrophonePermission(ask); };
    hooks.startVoiceRecording = [](QString path) { return VoiceRecorder::instance().start(std::move(path)); };
    hooks.stopVoiceRecording = [] { return stopVoiceRecorder(); };
    hooks.rememberLocalVoice = [](QString url, QString path) { defaultVoicePlayer().rememberLocalFile(url, path); };
    ChatMediaHooks::slot() = std::move(hooks);
}

namespace {
// Once no chat has been open for a moment: the script engine's garbage
// (the closed pages' objects it owns) is collected, the window's renderer
// drops its cached pipelines (rebuilt for what is drawn next), and then, once
// those frees have been made on their threads, the allocator gives its free
// pages back. Owned by the engine, so that its wait ends with it.
struct ChatMemoryRelease : QObject {
    explicit ChatMemoryRelease(QQmlEngine* engine)
        : QObject(engine), release(Clock::instance(), [engine = QPointer<QQmlEngine>(engine)] {
              if (engine) engine->collectGarbage();
              for (QWindow* window : QGuiApplication::topLevelWindows()) {
                  if (auto* quick = qobject_cast<QQuickWindow*>(window)) quick->releaseResources();
              }
              QTimer::singleShot(500, qApp, [] { returnFreeHeapPages(); });
          }) {}
    IdleMemoryRelease release;
};
}  // namespace

void bindChatPage(QQmlEngine* engine) {
    bindStickerPanel();
    bindChatMedia();
    QPointer<QQmlEngine> owner(engine);
    QPointer<QObject> memory(new ChatMemoryRelease(engine));
    ui::chatPageBuilder() = [owner, memory](const QVariantMap& args, const QString& key,
                                            bool fromNotification) -> QVariant {
        if (!owner) return {};
        QQmlComponent component(owner,
                                QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/ChatPage/qml/ChatPage.qml")));
        QObject* page = component.createWithInitialProperties({
            {QStringLiteral("conversation"), args},
            {QStringLiteral("pageKey"), key},
            {QStringLiteral("jumpTargetSeqId"), args.value(QStringLiteral("jumpToSeqId"))},
            {QStringLiteral("inDetailPane"), !key.isEmpty()},
            {QStringLiteral("openedFromNotification"), fromNotification},
        });
        if (!page) {
            for (const QQmlError& error : component.errors()) {
                reportFrameworkError({error.toString(), QString(), QStringLiteral("qml")});
            }
            return {};
        }
        // Owned like a page made in QML: the stack that shows it keeps it.
        QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
        if (auto* release = static_cast<ChatMemoryRelease*>(memory.data())) {
            release->release.chatOpened();
            QObject::connect(page, &QObject::destroyed, release, [release] { release->release.chatClosed(); });
        }
        return QVariant::fromValue(page);
    };
}

void recordOpenedUrlsIfAsked() {
    const QString path = qEnvironmentVariable("QUORVANE_OPENED_URLS");
    if (path.isEmpty()) return;
    const auto record = [path](const QUrl& url) {
        QFile file(path);
        if (!file.open(QIODevice::Append | QIODevice::Text)) return false;
        file.write(url.toString(QUrl::FullyEncoded).toUtf8() + '\n');
        return true;
    };
    // The file page's files and folders are written down the same way, by
    // the file shell of its engine's page services.
    ui::setExternalUrlOpener(record);
}

// The real-time engine is made when a call, a meeting or the devices page
// first asks for it, never at start-up: only then is its plugin library
// (and GStreamer with it) loaded. Its relay sits under "/rtc" of the chosen
// node's real-time address. Without the library the client goes on with an
// engine that has no devices and reaches no room.
static void installRtcEngineFactory() {
    platform::RtcEngine::setFactory([]() -> std::unique_ptr<platform::RtcEngine> {
        platform::RtcEngineModuleOptions options;
        options.print = [](const QString& line) { debugConsolePrint(line); };
        options.relayUrlSource = [] {
            QUrl url(WsSessionHooks::current().wsUrl());
            url.setPath(QStringLiteral("/rtc"));
            url.setQuery(QString());
            return url.toString();
        };
        options.deliverFrame = &platform::RtcVideoSinks::deliver;
        QString error;
        if (auto engine = platform::loadRtcEngineModule(options, &error)) return engine;
        debugConsolePrint(QStringLiteral("[RTC] engine library not loaded, no devices and no rooms: ") + error);
        return platform::makeUnavailableRtcEngine();
    });
}

namespace {

// A damaged store was set aside and a new one made: said once, in plain
// words. The new file fills again with the sync; a session already running
// starts it again from the beginning. A write the full disk refused is kept
// and written once there is room: said once per session, so that the user
// frees space, not per write.
void bindStoreNotices(ImDatabase& db, WsClient& ws) {
    QObject::connect(&db, &ImDatabase::storeRebuilt, &ws, [&ws] {
        ui::AppToast::instance().show(QStringLiteral("本地聊天记录已损坏，已重建，正在从服务器重新同步"),
                                      ui::AppToast::Warning);
        if (ws.isAuthenticated()) {
            ws.forceReconnectNow();
        }
    });
    QObject::connect(&db, &ImDatabase::diskFull, &ws, [] {
        ui::AppToast::instance().show(QStringLiteral("磁盘空间不足，消息将在空间恢复后保存"), ui::AppToast::Warning);
    });
}

// What the shell's and the account's code reach the connection through.
void bindSessionHooks(WsClient& ws) {
    WsSessionHooks session;
    session.isAuthenticated = [&ws] { return ws.isAuthenticated(); };
    session.forceLogout = [&ws](QString reason) -> QCoro::Task<void> {
        ws.forceLogout(reason);
        return []() -> QCoro::Task<void> { co_return; }();
    };
    session.setBaseUrl = [&ws](const QString& url) { ws.setBaseUrl(url); };
    session.wsUrl = [&ws] { return ws.wsUrl(); };
    session.forceReconnectNow = [&ws] { ws.forceReconnectNow(); };
    WsSessionHooks::install(std::move(session));

    AccountShellHooks& shell = AccountShellHooks::slot();
    shell.showHomeShell = [] { ui::ShellController::instance().showHomeShell(); };
    shell.showLoginPage = [] { ui::ShellController::instance().showLoginPage(); };
    shell.showWarning = [](QString text) { ui::AppToast::instance().show(text, ui::AppToast::Warning); };
}

// The home shell's friend requests and its "切换账号" and confirmed "退出登录".
void bindHomeShell() {
    ui::HomeShellHooks& home = ui::HomeShellHooks::instance();
    home.getFriendRequests = [] { return FriendFacade().pendingRequests(); };
    home.logoutToLogin = [] { spawn(confirmLogoutToLogin(), QStringLiteral("logout to login")); };
}

// Deep links: the binding uid report, the invited user's profile, the
// group-invite landing page on the root navigator, the invited user's page
// there too, and the pending-call check.
void bindDeepLinks(WsClient& ws) {
    ui::DeepLinkHooks& links = ui::DeepLinkHooks::slot();
    links.showGroupInvite = [](QString code) { ui::GroupPages::showInviteLanding(code); };
    links.reportActive = [](QString uid) { spawn(wiringReportBindingActive(uid), QStringLiteral("report binding")); };
    links.getUserProfile = [](QString userId) { return wiringUserProfile(userId); };
    links.showUserDetail = [](QVariantMap user, QString userId) { wiringShowUserInfo(user, userId); };
    links.checkPendingCall = [&ws] { ui::checkPendingCallWhenAuthenticated(ui::PendingCallDeps::of(ws)); };
}

// The group pages' friends to invite: the local table and the server's
// list.
void bindGroupPages() { GroupFriendsSource::slot() = {wiringLocalFriends, wiringLoadFriends}; }

// A shorter send time-out and request deadline for tests of the whole
// client, which cannot drive its clock; only ever shorter than the real ones.
void applySendTimeoutOfTests(WsClient& ws) {
    bool timeoutSet = false;
    const qint64 sendTimeoutMs = qEnvironmentVariableIntValue("QUORVANE_SEND_TIMEOUT_MS", &timeoutSet);
    if (timeoutSet && sendTimeoutMs >= 1000 && sendTimeoutMs < WsOutbox::kSendTimeoutMs) {
        ws.outbox().setSendTimeoutMs(sendTimeoutMs);
    }
    // Likewise the whole-request deadline of the HTTP client.
    bool deadlineSet = false;
    const qint64 requestDeadlineMs = qEnvironmentVariableIntValue("QUORVANE_HTTP_DEADLINE_MS", &deadlineSet);
    HttpClientOptions& http = ApiClient::instance().http().options();
    if (deadlineSet && requestDeadlineMs >= 1000 && requestDeadlineMs < http.totalTimeoutMs) {
        http.totalTimeoutMs = requestDeadlineMs;
    }
}

// Signed out until a login: the client refuses to connect until the login
// resets it, so setting the address starts nothing.
void startSignedOut(WsClient& ws) {
    ws.disconnect();
    if (ws.wsUrl().isEmpty()) {
        const QString base = localRealtimeBase(currentApiBaseUrl());
        if (!base.isEmpty()) {
            ws.setBaseUrl(base);
        }
    }
}

}  // namespace

void wireProcess(QQmlEngine* engine) {
    // The SDK, with what it hands its endpoints to, and the hook records
    // that the services below subscribe through (the banner among them).
    installApiClientEndpointsApplier();
    wireSession();
    WsClient& ws = WsClient::instance();
    ImDatabase& db = ImDatabase::instance();
    // The chat's connection and store, over the process's client and
    // database, for the pages and the listeners below.
    const auto transport = std::make_shared<WsChatTransport>(ws);
    const auto messages = std::make_shared<DatabaseMessageStore>(db);

    installRtcEngineFactory();
    installHttpUnauthorizedHandler();
    applySendTimeoutOfTests(ws);
    bindStoreNotices(db, ws);
    bindSessionHooks(ws);
    // The banner listens before any session can connect: a quick sign-in
    // while the start-up steps still fetch their configuration would
    // otherwise take its first messages without one. The start-up step
    // that attaches it again only renews the subscription.
    ui::InAppMessageBanner::instance().attach(transport);
    ui::DesktopNotificationService::instance().attach(transport);

    // The pages, then the features that open them.
    registerPages();
    // What the pages of the window's engine pick, check, play and open
    // with, on the engine before it loads a page.
    installPageServices(engine, transport, messages);
    bindGroupPages();
    bindAvatarUploads();
    wireCalls();
    wireMeetings();
    wireMeetingControls();
    wireMeetingInteractions();
    wireMaintenance();
    wireMoments();
    bindHomeShell();
    bindDeepLinks(ws);
    bindChatPage(engine);
    recordOpenedUrlsIfAsked();

    startSignedOut(ws);
}

void wireSession() {
    // The SDK with the endpoints the preferences name by now, then every
    // hook record filled again with the connection and the store, then what
    // binds to those records.
    defaultWireSdk();
    WsClient& ws = WsClient::instance();
    qv::wireSdk(&ws, &ImDatabase::instance());
    wireAccount(&ws);
    wireFriendService(ws);
}

}  // namespace qv::app
