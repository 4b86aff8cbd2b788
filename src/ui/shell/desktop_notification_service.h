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
#include "im/api/hook_records.h"
#include "ui/shell/app_lifecycle.h"
#include "ui/shell/notification_preview.h"

namespace qv::platform {
class DesktopToaster;
}

class QWindow;

namespace qv::ui {

// Shows a desktop toast for each new message while the application is not
// resumed: of a conversation other than the open one while the window is on
// screen, of any conversation while it is hidden or minimised (the open chat
// is then out of sight too). Own messages and muted conversations give none.
// A tap brings the window to the front and hands the conversation id to the
// tap handler (openConversationFromToast by default).
class DesktopNotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAppName = "Quorvane";
    static constexpr const char* kAppUserModelId = "com.tarvenquolis.orbic";
    static constexpr const char* kActivatorGuid = "{6F3C1E52-8A47-4D2B-9E61-3B5A7C0D92F4}";

    struct Deps {
        StreamSubscribe<QVariantMap> messageEvents;  // the attached transport's by default
        std::function<QString()> currentUserId;      // "id" of the WebSocket's user info
        std::function<std::optional<QString>()> activeConversation;
        std::function<QCoro::Task<std::optional<QVariantMap>>(QString conversationId)> conversationRow;
        std::function<platform::DesktopToaster&()> toaster;  // the platform's
        MeetingEndedCheck isMeetingEnded;
        std::function<void(QString conversationId)> openConversation;
        // Brings the main window back from the tray (or from minimised) and
        // to the front before a tapped toast opens its conversation.
        std::function<void()> showWindow;
        // Follows the application's state and the main window's (the GUI
        // application's and the shell's window by default).
        bool observeApplicationState = true;
        std::function<QWindow*()> window;
    };

    static DesktopNotificationService& instance();
    explicit DesktopNotificationService(QObject* parent = nullptr);
    DesktopNotificationService(Deps deps, QObject* parent = nullptr);

    // The conversations table the default row reads and toast taps use, and
    // the process's connection, handed once by the application's wiring
    // before initialize() (the service is made by instance(), out of its
    // hands): its message events become toasts, its active conversation
    // gives none, and a tap opens the conversation there. Until then the
    // no-op ones.
    void attach(std::shared_ptr<ConversationStore> conversations, std::shared_ptr<ChatTransport> transport);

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

    std::shared_ptr<ConversationStore> conversations_ = std::make_shared<NoConversationStore>();
    Deps deps_;
    std::shared_ptr<ChatTransport> transport_ = std::make_shared<NoChatTransport>();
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
                                       const MeetingEndedCheck& isMeetingEnded = {});

// muted equal to 1 or true (the text "1" is not muted).
bool isConversationMuted(const std::optional<QVariantMap>& row);

}  // namespace qv::ui
