#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"
#include "im/content/content_types.h"
#include "ui/kit/page_services.h"
#include "ui/shell/app_lifecycle.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/notification_preview.h"

namespace qv::platform {
class DesktopToaster;
}

class QWindow;

namespace qv::ui {

// The main window as the toasts follow and raise it.
class NotifiedWindow {
public:
    virtual ~NotifiedWindow() = default;
    // The window whose visibility and state tell that the application is in
    // the tray or minimised; null: the application's state alone.
    virtual QWindow* window() = 0;
    // Brings it back from the tray (or from minimised) and to the front.
    virtual void showWindow() = 0;
};

// The shell's main window.
class ShellNotifiedWindow final : public NotifiedWindow {
public:
    QWindow* window() override;
    void showWindow() override;
};

// No window (the service before the application attached its own):
// nothing to follow, nothing to raise.
class NoNotifiedWindow final : public NotifiedWindow {
public:
    QWindow* window() override { return nullptr; }
    void showWindow() override {}
};

// Opens the conversation a tapped toast was shown for.
class ToastConversationOpener {
public:
    virtual ~ToastConversationOpener() = default;
    // Started, not awaited.
    virtual void open(QString conversationId) = 0;
};

// openConversationFromToast over a conversations table, a connection and
// where its chat page goes.
class ProcessToastOpener final : public ToastConversationOpener {
public:
    ProcessToastOpener(std::shared_ptr<ConversationStore> conversations, std::shared_ptr<ChatTransport> transport,
                       std::shared_ptr<ChatPageHost> pages)
        : conversations_(std::move(conversations)), transport_(std::move(transport)), pages_(std::move(pages)) {}
    void open(QString conversationId) override;

private:
    std::shared_ptr<ConversationStore> conversations_;
    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<ChatPageHost> pages_;
};

// Shows a desktop toast for each new message while the application is not
// resumed: of a conversation other than the open one while the window is on
// screen, of any conversation while it is hidden or minimised (the open chat
// is then out of sight too). Own messages and muted conversations give none.
// A tap brings the window to the front and opens the conversation.
class DesktopNotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAppName = "Quorvane";
    static constexpr const char* kAppUserModelId = "com.tarvenquolis.orbic";
    static constexpr const char* kActivatorGuid = "{6F3C1E52-8A47-4D2B-9E61-3B5A7C0D92F4}";

    static DesktopNotificationService& instance();
    // The platform's toaster, the no-op services until attach().
    explicit DesktopNotificationService(QObject* parent = nullptr);
    // The connection's message events become toasts, its open conversation
    // gives none; the table's row names and mutes a conversation; a
    // message of the account's user id is its own. With
    // observeApplicationState the service follows the application's state
    // and the window's; else the state set by setLifecycleState().
    DesktopNotificationService(std::shared_ptr<ConversationStore> conversations,
                               std::shared_ptr<ChatTransport> transport, std::shared_ptr<AccountChecks> account,
                               std::shared_ptr<NotifiedWindow> window, std::shared_ptr<ToastConversationOpener> opener,
                               std::shared_ptr<MeetingStates> meetings, platform::DesktopToaster& toaster,
                               bool observeApplicationState, QObject* parent = nullptr);

    // The process's services, handed once by the application's wiring
    // before initialize() (the service is made by instance(), out of its
    // hands): a tap opens the conversation over the table and connection,
    // on the shell's pages; a meeting invitation's toast says what the
    // meetings know of it.
    void attach(std::shared_ptr<ConversationStore> conversations, std::shared_ptr<ChatTransport> transport,
                std::shared_ptr<AccountChecks> account, std::shared_ptr<NotifiedWindow> window,
                std::shared_ptr<ChatPageHost> pages, std::shared_ptr<MeetingStates> meetings);

    // Once per service: the toast facility, the lifecycle observer and the
    // subscription. A facility that fails leaves the service inert.
    QCoro::Task<void> initialize();
    bool initialised() const { return initialised_; }

    bool appNotResumed() const { return lifecycle_ != AppLifecycleState::resumed; }
    void setLifecycleState(AppLifecycleState state) { lifecycle_ = state; }
    int notificationCounter() const { return counter_; }

    void onWsEvent(const QVariantMap& event);
    QCoro::Task<void> notifyNewMessage(QString conversationId, QVariantMap data);
    void onNotificationTap(const std::optional<QString>& payload);

private:
    void followLifecycle();

    std::shared_ptr<ConversationStore> conversations_;
    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<AccountChecks> account_;
    std::shared_ptr<NotifiedWindow> window_;
    std::shared_ptr<ToastConversationOpener> opener_;
    std::shared_ptr<MeetingStates> meetings_;
    platform::DesktopToaster& toaster_;
    bool observeApplicationState_ = true;
    QMetaObject::Connection subscription_;
    bool initialised_ = false;
    AppLifecycleState lifecycle_ = AppLifecycleState::resumed;
    int counter_ = 0;
};

// The title and body of the toast for a message: a group's remark, name or
// "群聊" with "sender: " before the preview; otherwise the sender's name,
// the peer's name or "未知用户".
struct NotificationLines {
    QString title;
    QString body;
};
NotificationLines notificationLinesFor(const std::optional<QVariantMap>& row, const QVariantMap& data,
                                       MeetingStates& meetings);

// muted equal to 1 or true (the text "1" is not muted).
bool isConversationMuted(const std::optional<QVariantMap>& row);

}  // namespace qv::ui
