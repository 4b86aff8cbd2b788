/*
 * Turns the new-message events of a connection into desktop toasts and a tap on a toast into an
 * opened conversation. initialize() registers with the toaster, starts following the application's
 * state and subscribes to the events. Each event then passes the filters of onWsEvent(), and
 * notifyNewMessage() reads the conversation's row, drops muted ones, builds the lines and shows
 * them. The conversation id travels as the toast's payload and comes back in onNotificationTap().
 * The collaborators start as no-ops until attach() replaces them, which has to happen before
 * initialize().
 */
#include "ui/shell/desktop_notification_service.h"

#include <QGuiApplication>
#include <QWindow>

#include "core/base/message_content_type.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "platform/platform.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/shell_controller.h"

namespace qv::ui {
namespace {

// The window is judged first: a hidden or minimised one gives paused even if Qt still reports the
// application as active. With a null window the application's state decides alone.
AppLifecycleState notificationStateOf(Qt::ApplicationState state, const QWindow* window) {
    // A window in the tray or minimised leaves the application inactive at
    // most: no other window of the program takes the focus.
    if (window && (!window->isVisible() || (window->windowStates() & Qt::WindowMinimized))) {
        return AppLifecycleState::paused;
    }
    switch (state) {
        case Qt::ApplicationActive:
            return AppLifecycleState::resumed;
        case Qt::ApplicationInactive:
            return AppLifecycleState::inactive;
        default:
            return AppLifecycleState::paused;  // hidden to the tray, minimised
    }
}

// The platform's toaster at each call, not the one of the time the service
// was made: tests install platforms of their own.
class CurrentPlatformToaster final : public platform::DesktopToaster {
public:
    void initialize(const Registration& registration) override {
        platform::Platform::instance().toaster().initialize(registration);
    }
    void watchForFacility(std::function<void()> appeared) override {
        platform::Platform::instance().toaster().watchForFacility(std::move(appeared));
    }
    void show(int id, const std::string& title, const std::string& body, const std::string& payload) override {
        platform::Platform::instance().toaster().show(id, title, body, payload);
    }
};

// One object for the process, because each service keeps the toaster as a reference and never owns
// it.
platform::DesktopToaster& currentPlatformToaster() {
    static CurrentPlatformToaster toaster;
    return toaster;
}

}  // namespace

// A missing row counts as not muted, so a conversation that is not in the table yet still gets its
// toast. A true bool or the number 1 mutes; 0, 2 or null do not.
bool isConversationMuted(const std::optional<QVariantMap>& row) {
    if (!row) {
        return false;
    }
    const QVariant muted = row->value(QStringLiteral("muted"));
    if (muted.typeId() == QMetaType::Bool) {
        return muted.toBool();
    }
    if (muted.typeId() == QMetaType::QString || muted.isNull()) {
        return false;  // the text "1" is not muted
    }
    return toIntOr(muted, 0) == 1;
}

// Without a row the type reads as 0, so even a group's message is then titled by its sender and
// gets no prefix. For a group row with an empty remark, the name "Team" and the sender " Ann ",
// the title is "Team" and the body is "Ann: " followed by the preview. An empty remark falls
// through to the group name, while an empty group name is kept as the title.
NotificationLines notificationLinesFor(const std::optional<QVariantMap>& row, const QVariantMap& data,
                                       MeetingStates& meetings) {
    const QVariantMap r = row.value_or(QVariantMap());
    const bool group = toIntOr(r.value(QStringLiteral("type")), 0) == 1;
    NotificationLines lines;
    if (group) {
        const QVariant remark = r.value(QStringLiteral("group_remark"));
        if (remark.typeId() == QMetaType::QString && !remark.toString().isEmpty()) {
            lines.title = remark.toString();
        } else if (r.contains(QStringLiteral("group_name")) && !isNullValue(r.value(QStringLiteral("group_name")))) {
            lines.title = toStringOrEmpty(r.value(QStringLiteral("group_name")));
        } else {
            lines.title = QStringLiteral("群聊");
        }
    } else if (data.contains(QStringLiteral("senderName")) && !isNullValue(data.value(QStringLiteral("senderName")))) {
        lines.title = toStringOrEmpty(data.value(QStringLiteral("senderName")));  // an empty name stays empty
    } else if (r.contains(QStringLiteral("peer_user_name")) &&
               !isNullValue(r.value(QStringLiteral("peer_user_name")))) {
        lines.title = toStringOrEmpty(r.value(QStringLiteral("peer_user_name")));
    } else {
        lines.title = QStringLiteral("未知用户");
    }
    // A message without a content type is previewed as text.
    const int contentType =
        static_cast<int>(toIntOr(data.value(QStringLiteral("contentType")), MessageContentType::text));
    lines.body = notificationPreviewText(contentType, toStringOrEmpty(data.value(QStringLiteral("content"))), meetings);
    // Trimmed before the test, so a sender made of blanks adds no bare ": " to a group's body.
    const QString sender = toStringOrEmpty(data.value(QStringLiteral("senderName"))).trimmed();
    if (group && !sender.isEmpty()) {
        lines.body = sender + QStringLiteral(": ") + lines.body;
    }
    return lines;
}

DesktopNotificationService& DesktopNotificationService::instance() {
    static DesktopNotificationService* service = new DesktopNotificationService();  // lives for the process
    return *service;
}

// Asked of the shell at each call; nothing is stored here that could go stale.
QWindow* ShellNotifiedWindow::window() { return ShellController::instance().windowService().window(); }

void ShellNotifiedWindow::showWindow() { ShellController::instance().windowService().showFromTray(); }

void ProcessToastOpener::open(QString conversationId) {
    spawn(openConversationFromToast(conversations_, transport_, pages_, std::move(conversationId)),
          QStringLiteral("open toast conversation"));
}

DesktopNotificationService::DesktopNotificationService(QObject* parent)
    : DesktopNotificationService(std::make_shared<NoConversationStore>(), std::make_shared<NoChatTransport>(),
                                 std::make_shared<NoAccountChecks>(), std::make_shared<NoNotifiedWindow>(), nullptr,
                                 std::make_shared<NoMeetingStates>(), currentPlatformToaster(), true, parent) {}

// The fallback opener is built from the members conversations_ and transport_, as the parameters
// have been moved from by then. This relies on both being declared before opener_ in the class,
// since members are initialised in that order. With a null opener, taps go to a page host that is
// a no-op.
DesktopNotificationService::DesktopNotificationService(
    std::shared_ptr<ConversationStore> conversations, std::shared_ptr<ChatTransport> transport,
    std::shared_ptr<AccountChecks> account, std::shared_ptr<NotifiedWindow> window,
    std::shared_ptr<ToastConversationOpener> opener, std::shared_ptr<MeetingStates> meetings,
    platform::DesktopToaster& toaster, bool observeApplicationState, QObject* parent)
    : QObject(parent),
      conversations_(std::move(conversations)),
      transport_(std::move(transport)),
      account_(std::move(account)),
      window_(std::move(window)),
      opener_(opener ? std::move(opener)
                     : std::make_shared<ProcessToastOpener>(conversations_, transport_,
                                                            std::make_shared<NoChatPageHost>())),
      meetings_(std::move(meetings)),
      toaster_(toaster),
      observeApplicationState_(observeApplicationState) {}

void DesktopNotificationService::attach(std::shared_ptr<ConversationStore> conversations,
                                        std::shared_ptr<ChatTransport> transport,
                                        std::shared_ptr<AccountChecks> account, std::shared_ptr<NotifiedWindow> window,
                                        std::shared_ptr<ChatPageHost> pages, std::shared_ptr<MeetingStates> meetings) {
    conversations_ = std::move(conversations);
    transport_ = std::move(transport);
    account_ = std::move(account);
    window_ = std::move(window);
    // The opener holds its own pointers to the table and connection, so it is rebuilt after both
    // were replaced; the old one would go on opening conversations over the former services.
    opener_ = std::make_shared<ProcessToastOpener>(conversations_, transport_, std::move(pages));
    meetings_ = std::move(meetings);
}

QCoro::Task<void> DesktopNotificationService::initialize() {
    // Only a completed set-up raises this flag. A second call after success would otherwise
    // connect the state signals twice.
    if (initialised_) {
        co_return;
    }
    try {
        platform::DesktopToaster::Registration registration;
        registration.appName = kAppName;
        registration.appUserModelId = kAppUserModelId;
        registration.activatorGuid = kActivatorGuid;
        // The toaster keeps the callback and may call it after this service is gone; the guarded
        // pointer then reads null and the tap is dropped.
        QPointer<DesktopNotificationService> self(this);
        registration.onTap = [self](std::optional<std::string> payload) {
            if (self) {
                self->onNotificationTap(payload ? std::optional<QString>(QString::fromStdString(*payload))
                                                : std::nullopt);
            }
        };
        registration.onShowFailed = [](const std::string& error) {
            debugConsolePrint(QStringLiteral("[DesktopNotification] ") + QString::fromStdString(error));
        };
        toaster_.initialize(registration);
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[DesktopNotification] 初始化失败，跳过桌面通知功能: ") +
                          QString::fromUtf8(e.what()));
        // A desktop whose notification service starts after the client (a
        // session still coming up) would otherwise stay silent for the whole
        // run: try again once the service appears.
        QPointer<DesktopNotificationService> self(this);
        // The failed attempt left initialised_ false, so the retry passes the test at the top and
        // runs the whole set-up. If it fails again, it lands here and watches once more.
        toaster_.watchForFacility([self] {
            if (self) spawn(self->initialize(), QStringLiteral("desktop notifications, service appeared"));
        });
        // Leaving before the subscription keeps the service inert: no event reaches it until a
        // retry succeeds.
        co_return;
    }
    if (observeApplicationState_ && qGuiApp) {
        // The signals below report changes only, so the present state is read once by hand.
        // Otherwise lifecycle_ would stay at its initial resumed, and a program started in the
        // background would show no toasts until the first change.
        followLifecycle();
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &DesktopNotificationService::followLifecycle);
        // The window's own signals are needed because hiding or minimising it may leave the
        // application's state as it was. It has to exist by now: one created later is not
        // connected here.
        if (QWindow* window = window_->window()) {
            connect(window, &QWindow::visibleChanged, this, &DesktopNotificationService::followLifecycle);
            connect(window, &QWindow::windowStateChanged, this, &DesktopNotificationService::followLifecycle);
        }
    }
    if (subscription_) {
        disconnect(subscription_);
    }
    subscription_ = transport_->messageEvents(this, [this](QVariantMap event) { onWsEvent(event); });
    initialised_ = true;
}

void DesktopNotificationService::followLifecycle() {
    lifecycle_ = notificationStateOf(qGuiApp->applicationState(), window_->window());
}

// The tests that need no table access all come first, so a row is read just for messages that may
// be announced. An event of another type, without a data map or without a conversation id is
// dropped silently.
void DesktopNotificationService::onWsEvent(const QVariantMap& event) {
    if (event.value(QStringLiteral("type")) != QLatin1String("new_message")) return;
    if (!appNotResumed()) return;
    const QVariant dataValue = event.value(QStringLiteral("data"));
    if (dataValue.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap data = dataValue.toMap();
    const QString conversationId = toStringOrEmpty(data.value(QStringLiteral("conversationId")));
    if (conversationId.isEmpty()) return;
    // Both empty counts as the own message: an event without a sender is
    // never announced.
    if (toStringOrEmpty(data.value(QStringLiteral("senderId"))) == account_->currentUserId()) return;
    // Resumed has returned above, so what is not paused here is a window on screen without the
    // focus. With "c1" open, a message of "c1" is dropped there and one of "c2" goes on; once
    // minimised, both go on.
    if (lifecycle_ != AppLifecycleState::paused &&
        transport_->getActiveConversationId() == std::optional<QString>(conversationId)) {
        return;  // on screen in the open chat
    }
    spawn(notifyNewMessage(conversationId, data), QStringLiteral("desktop notification"));
}

// Both parameters are taken by value: the coroutine suspends while the row is read, and the
// caller's event may be gone when it resumes.
QCoro::Task<void> DesktopNotificationService::notifyNewMessage(QString conversationId, QVariantMap data) {
    QPointer<DesktopNotificationService> self(this);
    std::optional<QVariantMap> row;
    try {
        const std::shared_ptr<ConversationStore> store = conversations_;  // kept while it reads
        auto read = store->getConversation(conversationId);
        row = co_await std::move(read);
    } catch (...) {
        co_return;  // an unreadable row gives no toast (a missing one does)
    }
    // The service may have been destroyed during the read, so this test has to precede the first
    // use of a member below.
    if (!self || isConversationMuted(row)) {
        co_return;
    }
    const NotificationLines lines = notificationLinesFor(row, data, *meetings_);
    // The ids run from 0 to 99999 and then start over: a counter of 100000 gives 0 again. Muted or
    // unreadable conversations returned above and use up no id.
    const int id = counter_ % 100000;
    ++counter_;
    // The payload is the bare conversation id, which is what onNotificationTap() expects back.
    toaster_.show(id, lines.title.toStdString(), lines.body.toStdString(), conversationId.toStdString());
}

// A tap without a payload names no conversation and does nothing at all; the window is not raised
// either.
void DesktopNotificationService::onNotificationTap(const std::optional<QString>& payload) {
    if (!payload || payload->isEmpty()) {
        return;
    }
    window_->showWindow();
    opener_->open(*payload);
}

}  // namespace qv::ui
