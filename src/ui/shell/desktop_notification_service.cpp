#include "ui/shell/desktop_notification_service.h"

#include <QGuiApplication>
#include <QWindow>

#include "core/base/message_content_type.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/api/im_api.h"
#include "im/ws/ws_client.h"
#include "platform/platform.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/shell_controller.h"

namespace qv::ui {
namespace {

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

QCoro::Task<std::optional<QVariantMap>> notificationRowOf(std::shared_ptr<ConversationStore> store,
                                                          QString conversationId) {
    auto read = store->getConversation(conversationId);
    co_return co_await std::move(read);
}

}  // namespace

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

NotificationLines notificationLinesFor(const std::optional<QVariantMap>& row, const QVariantMap& data,
                                       const MeetingEndedCheck& isMeetingEnded) {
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
    const int contentType =
        static_cast<int>(toIntOr(data.value(QStringLiteral("contentType")), MessageContentType::text));
    lines.body =
        notificationPreviewText(contentType, toStringOrEmpty(data.value(QStringLiteral("content"))), isMeetingEnded);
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

DesktopNotificationService::DesktopNotificationService(QObject* parent) : DesktopNotificationService(Deps{}, parent) {}

DesktopNotificationService::DesktopNotificationService(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
    if (!deps_.messageEvents) {
        deps_.messageEvents = [this](QObject* ctx, std::function<void(QVariantMap)> listener) {
            return transport_->messageEvents(ctx, std::move(listener));
        };
    }
    if (!deps_.currentUserId) {
        deps_.currentUserId = [] {
            const auto info = WsClient::instance().currentUserInfo();
            return info ? toStringOrEmpty(info->value(QStringLiteral("id"))) : QString();
        };
    }
    if (!deps_.activeConversation) {
        deps_.activeConversation = [this] { return transport_->getActiveConversationId(); };
    }
    if (!deps_.conversationRow) {
        deps_.conversationRow = [this](QString id) { return notificationRowOf(conversations_, std::move(id)); };
    }
    if (!deps_.toaster) {
        deps_.toaster = []() -> platform::DesktopToaster& { return platform::Platform::instance().toaster(); };
    }
    if (!deps_.showWindow) {
        deps_.showWindow = [] { ShellController::instance().windowService().showFromTray(); };
    }
    if (!deps_.window) {
        deps_.window = []() -> QWindow* { return ShellController::instance().windowService().window(); };
    }
    if (!deps_.openConversation) {
        deps_.openConversation = [this](QString id) {
            spawn(openConversationFromToast(ConversationOpening::fromProcess(conversations_, transport_), id),
                  QStringLiteral("open toast conversation"));
        };
    }
}

void DesktopNotificationService::attach(std::shared_ptr<ConversationStore> conversations,
                                        std::shared_ptr<ChatTransport> transport) {
    conversations_ = std::move(conversations);
    transport_ = std::move(transport);
}

QCoro::Task<void> DesktopNotificationService::initialize() {
    if (initialised_) {
        co_return;
    }
    try {
        platform::DesktopToaster::Registration registration;
        registration.appName = kAppName;
        registration.appUserModelId = kAppUserModelId;
        registration.activatorGuid = kActivatorGuid;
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
        deps_.toaster().initialize(registration);
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[DesktopNotification] 初始化失败，跳过桌面通知功能: ") +
                          QString::fromUtf8(e.what()));
        // A desktop whose notification service starts after the client (a
        // session still coming up) would otherwise stay silent for the whole
        // run: try again once the service appears.
        QPointer<DesktopNotificationService> self(this);
        deps_.toaster().watchForFacility([self] {
            if (self) spawn(self->initialize(), QStringLiteral("desktop notifications, service appeared"));
        });
        co_return;
    }
    if (deps_.observeApplicationState && qGuiApp) {
        followLifecycle();
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &DesktopNotificationService::followLifecycle);
        if (QWindow* window = deps_.window()) {
            connect(window, &QWindow::visibleChanged, this, &DesktopNotificationService::followLifecycle);
            connect(window, &QWindow::windowStateChanged, this, &DesktopNotificationService::followLifecycle);
        }
    }
    if (subscription_) {
        disconnect(subscription_);
    }
    subscription_ = deps_.messageEvents(this, [this](QVariantMap event) { onWsEvent(event); });
    initialised_ = true;
}

void DesktopNotificationService::followLifecycle() {
    lifecycle_ = notificationStateOf(qGuiApp->applicationState(), deps_.window());
}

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
    if (toStringOrEmpty(data.value(QStringLiteral("senderId"))) == deps_.currentUserId()) return;
    if (lifecycle_ != AppLifecycleState::paused &&
        deps_.activeConversation() == std::optional<QString>(conversationId)) {
        return;  // on screen in the open chat
    }
    spawn(notifyNewMessage(conversationId, data), QStringLiteral("desktop notification"));
}

QCoro::Task<void> DesktopNotificationService::notifyNewMessage(QString conversationId, QVariantMap data) {
    QPointer<DesktopNotificationService> self(this);
    std::optional<QVariantMap> row;
    try {
        auto read = deps_.conversationRow(conversationId);
        row = co_await std::move(read);
    } catch (...) {
        co_return;  // an unreadable row gives no toast (a missing one does)
    }
    if (!self || isConversationMuted(row)) {
        co_return;
    }
    const NotificationLines lines = notificationLinesFor(row, data, deps_.isMeetingEnded);
    const int id = counter_ % 100000;
    ++counter_;
    deps_.toaster().show(id, lines.title.toStdString(), lines.body.toStdString(), conversationId.toStdString());
}

void DesktopNotificationService::onNotificationTap(const std::optional<QString>& payload) {
    if (!payload || payload->isEmpty()) {
        return;
    }
    if (deps_.showWindow) {
        deps_.showWindow();
    }
    if (deps_.openConversation) {
        deps_.openConversation(*payload);
    }
}

}  // namespace qv::ui
