#include "ui/conversations/chat_list_page_state.h"

#include "ui/kit/chat_pages.h"

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/content/meeting_end_notices.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"

namespace qv::ui {

ChatListPageState::ChatListPageState(QObject* parent) : QObject(parent) {}

ChatListPageState::ChatListPageState(PageServices* services, QObject* parent) : QObject(parent) { start(services); }

void ChatListPageState::classBegin() { start(PageServices::of(this)); }

void ChatListPageState::start(PageServices* services) {
    if (controller_) return;
    if (services) chatPages_ = services->chatPages;
    if (services) model_.attach(services->meetingStates);
    if (services && services->chatList) {
        controller_ = services->chatList->createChatList();
    }
    if (!controller_) {
        return;
    }
    controller_->onSyncFinished = [this] {
        refreshing_ = false;
        Q_EMIT stateChanged();
    };
    connect(controller_.get(), &ChatListController::changed, this, &ChatListPageState::scheduleRebuild);
    connect(controller_.get(), &ChatListController::isSyncingChanged, this, &ChatListPageState::stateChanged);
    connect(controller_.get(), &ChatListController::connectionStatusChanged, this,
            &ChatListPageState::connectionChanged);
    connect(controller_.get(), &ChatListController::toastRequested, this, [](const QString& text, const QString& type) {
        AppToast::instance().show(text, type == QLatin1String("error") ? AppToast::Error : AppToast::Info);
    });
    connect(&MeetingEndNotices::instance(), &MeetingEndNotices::meetingEnded, this,
            [this] { model_.refreshMeetingPreviews(); });
    controller_->init();
}

ChatListPageState::~ChatListPageState() {
    rebuildTimer_.cancel();
    if (controller_) {
        controller_->dispose();
        // Store writes still running finish on their own; the controller's
        // tasks check that it is alive before touching it.
    }
}

void ChatListPageState::scheduleRebuild() {
    if (rebuildTimer_.active()) {
        return;  // one rebuild absorbs every change until it runs
    }
    rebuildTimer_ = Clock::instance().singleShot(kRebuildMs, [this] { rebuildNow(); });
}

void ChatListPageState::rebuildNow() {
    rebuildTimer_.cancel();
    if (!controller_) return;
    model_.setItems(controller_->chats());
    Q_EMIT stateChanged();
}

QVariantMap ChatListPageState::openConversation(const QString& id, bool inPane) {
    if (!controller_) return {};
    const int at = indexOfConversation(controller_->chats(), id);
    if (at < 0) return {};
    const Conversation item = controller_->chats()[at];
    QVariantMap args = item.toMap();
    if (item.unreadCount > 0) controller_->clearUnread(id);
    if (item.isGroup()) {
        if (const auto seq = item.firstMentionedSeqId()) args.insert("jumpToSeqId", *seq);
        controller_->clearMentions(id);
        controller_->markAnnouncementRead(id);
    }
    controller_->setActiveConversation(id);
    if (inPane && selectedConversationId_ != id) {
        selectedConversationId_ = id;
        Q_EMIT selectedConversationIdChanged();
    }
    args.insert("id", id);
    args.insert("name", item.displayName());
    args.insert("avatar", item.isGroup() ? item.groupAvatar : item.peerUserAvatar);
    return args;
}

QObject* ChatListPageState::chatPageFor(const QVariantMap& args, bool inPane) {
    const QString id = toStringOrEmpty(args.value(QStringLiteral("id")));
    QObject* page = buildChatPage(chatPages_.get(), args, inPane);
    if (page && !inPane) {
        QPointer<ChatListPageState> self(this);
        connect(page, &QObject::destroyed, this, [self, id] {
            if (self) self->routeClosed(id);
        });
    }
    return page;
}

void ChatListPageState::routeClosed(const QString& id) {
    if (!controller_) return;
    if (!id.isEmpty()) controller_->clearUnread(id);
    spawn(controller_->loadLocalConversations(), QStringLiteral("chat list reload"));
}

void ChatListPageState::togglePinned(const QString& id) {
    if (controller_) controller_->togglePinned(id);
}

void ChatListPageState::toggleMuted(const QString& id) {
    if (controller_) controller_->toggleMuted(id);
}

QString ChatListPageState::displayNameOf(const QString& id) const {
    if (!controller_) return {};
    const int at = indexOfConversation(controller_->chats(), id);
    return at < 0 ? QString() : controller_->chats()[at].displayName();
}

void ChatListPageState::deleteConfirmed(const QString& id) {
    if (!controller_ || id.isEmpty()) return;
    spawn(
        [](ChatListPageState* self, std::weak_ptr<bool> alive, QString id) -> QCoro::Task<void> {
            auto t = self->controller_->deleteConversation(id);
            const bool ok = co_await std::move(t);
            if (alive.expired()) co_return;  // the page is gone: no toast
            if (ok) {
                AppToast::instance().show(QStringLiteral("已删除对话"), AppToast::Info);
            } else {
                AppToast::instance().show(QStringLiteral("删除失败，请重试"), AppToast::Error);
            }
        }(this, alive_, id),
        QStringLiteral("chat list delete"));
}

void ChatListPageState::refresh() {
    if (!controller_) return;
    refreshing_ = true;
    controller_->refresh();
    Q_EMIT stateChanged();
}

void ChatListPageState::reloadConversations() {
    if (controller_) controller_->loadConversations();
}

void ChatListPageState::loadMore() {
    if (controller_) controller_->loadMoreConversations();
}

QString ChatListPageState::connectionState() const {
    return wsStatusName(controller_ ? controller_->connectionStatus() : WsStatus::disconnected);
}

void ChatListPageState::reconnectTapped() {
    if (!controller_ || connectionState() != QLatin1String("disconnected")) return;
    AppToast::instance().show(QStringLiteral("正在重连…"), AppToast::Info);
    controller_->reconnect();
}

}  // namespace qv::ui
