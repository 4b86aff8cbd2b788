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
#include "core/net/node_service.h"
#include "core/net/voip_push_token.h"
#include "core/net/realtime_session.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/sdk_paths.h"
#include "im/api/connection_friends.h"
#include "data/db/im_database.h"
#include "im/api/database_message_store.h"
#include "im/api/ws_chat_transport.h"
#include "features/account/account_lifecycle.h"
#include "features/account/push_binding_service.h"
#include "features/contacts/contacts_wiring.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_service.h"
#include "im/api/database_conversation_store.h"
#include "im/api/database_friend_store.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_client_session.h"
#include "core/base/spawn.h"
#include "ui/kit/app_toast.h"
#include "ui/chat_page/chat_page_state.h"
#include "media/processing/sticker_preprocessor.h"
#include "media/sticker_store.h"
#include "media/sticker_storage.h"
#include "ui/kit/chat_pages.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/deep_links.h"
#include "ui/shell/shell_controller.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/seams/feature_pages.h"
#include "ui/kit/page_routes.h"
#include "ui/kit/page_services.h"
#include "features/groups/qml/group_pages.h"
#include "platform/linux/rtc/rtc_engine_loader.h"
#include "platform/rtc/rtc_video_sinks.h"
#include "ui/shell/desktop_notification_service.h"
#include "ui/shell/in_app_message_banner.h"
#include "ui/shell/desktop_notification_service.h"
#include "features/moments/moment_author_remarks.h"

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

// A sticker's picture cut to its square on a pool thread, into the client's
// temporary folder.
class PooledStickerPreparation final : public StickerPreparation {
public:
    QCoro::Task<std::optional<QString>> prepare(QString source) override {
        return StickerPreprocessor::prepare(std::move(source));
    }
};

// The sticker store keeps its rows in the signed-in user's store, its
// pictures in the process's picture cache, and prepares a picture before it
// uploads it.
void bindStickerPanel() {
    StickerStore::instance().attach(std::make_shared<StoreStickerStorage>(ImDatabase::instance()),
                                    std::make_shared<ProcessStickerFileCache>(),
                                    std::make_shared<PooledStickerPreparation>());
}

}  // namespace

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

// The window's chat pages: ChatPage.qml made by its engine, each counted
// open until it ends so that the memory of closed chats is given back.
class EngineChatPageFactory final : public ui::ChatPageFactory {
public:
    explicit EngineChatPageFactory(QQmlEngine* engine) : engine_(engine), memory_(new ChatMemoryRelease(engine)) {}

    QVariant page(const QVariantMap& args, const QString& key, bool fromNotification) override {
        if (!engine_) return {};
        QQmlComponent component(engine_,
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
        if (ChatMemoryRelease* release = memory_.data()) {
            release->release.chatOpened();
            QObject::connect(page, &QObject::destroyed, release, [release] { release->release.chatClosed(); });
        }
        return QVariant::fromValue(page);
    }

private:
    QPointer<QQmlEngine> engine_;
    // Owned by the engine, so gone with it.
    QPointer<ChatMemoryRelease> memory_;
};
}  // namespace

std::shared_ptr<ui::ChatPageFactory> bindChatPage(QQmlEngine* engine) {
    bindStickerPanel();
    return std::make_shared<EngineChatPageFactory>(engine);
}

namespace {

// The real-time engine is made when a call, a meeting or the devices page
// first asks for it, never at start-up: only then is its plugin library
// (and GStreamer with it) loaded. Its relay sits under "/rtc" of the chosen
// node's real-time address. Without the library the client goes on with an
// engine that has no devices and reaches no room.
class LoadedRtcEngineFactory final : public platform::RtcEngineFactory {
public:
    explicit LoadedRtcEngineFactory(std::shared_ptr<RealtimeSession> session) : session_(std::move(session)) {}

    std::unique_ptr<platform::RtcEngine> make() override {
        platform::RtcEngineModuleOptions options;
        options.print = [](const QString& line) { debugConsolePrint(line); };
        options.relayUrlSource = [session = session_] {
            QUrl url(session->wsUrl());
            url.setPath(QStringLiteral("/rtc"));
            url.setQuery(QString());
            return url.toString();
        };
        options.deliverFrame = &platform::RtcVideoSinks::deliver;
        QString error;
        if (auto engine = platform::loadRtcEngineModule(options, &error)) return engine;
        debugConsolePrint(QStringLiteral("[RTC] engine library not loaded, no devices and no rooms: ") + error);
        return platform::makeUnavailableRtcEngine();
    }

private:
    std::shared_ptr<RealtimeSession> session_;
};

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

// The clear of the VoIP push token on the server after each
// authentication (this platform registers none).
class ServerPushTokenCleanup final : public PushTokenCleanup {
public:
    QCoro::Task<bool> clearVoipPushToken() override { return qv::clearVoipPushToken(); }
};

// What the links open: the binding uid report, the invited user's profile
// and page on the root navigator, the group-invite landing page there too,
// and the pending-call check of the process's connection.
class FeatureDeepLinkTargets final : public ui::DeepLinkTargets {
public:
    explicit FeatureDeepLinkTargets(std::shared_ptr<ui::PendingCallConnection> calls) : calls_(std::move(calls)) {}
    void reportActive(QString uid) override { spawn(wiringReportBindingActive(uid), QStringLiteral("report binding")); }
    QCoro::Task<QVariantMap> getUserProfile(QString userId) override { return wiringUserProfile(userId); }
    void showUserDetail(QVariantMap user, QString userId) override { wiringShowUserInfo(user, userId); }
    void showGroupInvite(QString code) override { ui::GroupPages::showInviteLanding(code); }
    void checkPendingCall() override { ui::checkPendingCallWhenAuthenticated(calls_); }

private:
    std::shared_ptr<ui::PendingCallConnection> calls_;
};

void bindDeepLinks(WsClient& ws) {
    ui::DeepLinkService::instance().attach(
        std::make_shared<FeatureDeepLinkTargets>(std::make_shared<ui::WsPendingCallConnection>(ws)));
}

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
    // The SDK with the endpoints the preferences name by now, and what it
    // hands them to; the start-up sequence applies them again once the
    // preferences are read.
    ChatSdk::attach(std::make_shared<ApiClientEndpoints>(ApiClient::instance()));
    defaultWireSdk();
    WsClient& ws = WsClient::instance();
    ImDatabase& db = ImDatabase::instance();
    // The connection as the HTTP layer, the node service and the relay of
    // calls reach it.
    const auto session = std::make_shared<WsClientSession>(ws);
    NodeService::instance().attach(session);
    // What the connection's sync asks of the push registration.
    ws.attachPushTokenCleanup(std::make_shared<ServerPushTokenCleanup>());
    // The chat's connection and store, over the process's client and
    // database, for the pages and the listeners below.
    const auto transport = std::make_shared<WsChatTransport>(ws);
    const auto messages = std::make_shared<DatabaseMessageStore>(db);
    // The conversations table of the process's store, for the services
    // that live as long as the process (the pages take their engine's).
    const auto conversations = std::make_shared<DatabaseConversationStore>(db);
    // What the connection's sync asks of the friend list; the friend
    // service's events of the connection, its friends table and the
    // conversations its friends' chats are read from.
    wireFriendService(ws, std::make_shared<ConnectionFriendEvents>(&ws), std::make_shared<DatabaseFriendStore>(db),
                      conversations);
    const auto account = makeAccountChecks();
    // The chat page every opener shows, made by the window's engine; where
    // a toast or the banner opens it.
    const auto chatPageFactory = bindChatPage(engine);
    const auto chatPages = std::make_shared<ui::ShellChatPageHost>(chatPageFactory);
    // What a toast or the banner says of a meeting invitation: the same as
    // the chat list, from the meetings' status notifier.
    const auto meetingStates = std::make_shared<NotifiedMeetingStates>(meetings::MeetingStatusNotifier::instance());
    ui::DesktopNotificationService::instance().attach(
        conversations, transport, account, std::make_shared<ui::ShellNotifiedWindow>(), chatPages, meetingStates);
    MomentAuthorRemarks::instance().attach(conversations);

    platform::RtcEngine::attach(std::make_shared<LoadedRtcEngineFactory>(session));
    ApiClient::instance().attachSessionExpiry(std::make_shared<RealtimeSessionExpiry>(ApiClient::instance(), session));
    applySendTimeoutOfTests(ws);
    bindStoreNotices(db, ws);
    // The banner listens before any session can connect: a quick sign-in
    // while the start-up steps still fetch their configuration would
    // otherwise take its first messages without one. The start-up step
    // that attaches it again only renews the subscription.
    ui::InAppMessageBanner::instance().attach(conversations, transport, account, chatPages, meetingStates);
    // What the tray's exit, the close dialog and a remembered choice end.
    ui::ShellController::instance().windowService().attach(std::make_shared<ui::ApplicationExit>());

    // The pages, then the features that open them.
    registerPages();
    // What the pages of the window's engine pick, check, play and open
    // with, on the engine before it loads a page.
    ui::PageServices& pages = installPageServices(engine, transport, messages, chatPageFactory);
    // A forced logout tears down the pages' session, then sends the user
    // where the account pages do.
    wireAccount(ws, pages.accountLifecycle);
    routeForcedLogouts(pages.accountShell, ws);
    wireCalls();
    wireMeetings();
    wireMeetingControls();
    wireMeetingInteractions();
    wireMaintenance();
    wireMoments();
    bindDeepLinks(ws);

    startSignedOut(ws);
}

}  // namespace qv::app
