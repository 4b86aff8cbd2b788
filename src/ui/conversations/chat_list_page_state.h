#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "core/base/clock.h"
#include "im/conversations/chat_list_controller.h"
#include "ui/conversations/conversation_list_model.h"

namespace qv::ui {

class PageServices;
class ChatPageFactory;

// The message tab's page: the rows of the list controller, rebuilt at most
// every 100 ms however often the controller changes, and the actions of
// the tiles. The controller comes from the provider the application sets.
class ChatListPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qv::ui::ConversationListModel* model READ model CONSTANT)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool loadedOnce READ loadedOnce NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
    Q_PROPERTY(int localReads READ localReads NOTIFY stateChanged)
    // The conversation opened last into the detail pane (wide layout): its
    // tile is drawn as selected. A route opened in the narrow layout does
    // not change it, and nothing clears it.
    Q_PROPERTY(QString selectedConversationId READ selectedConversationId NOTIFY selectedConversationIdChanged)
    // The connection banner: "connected" (no banner), "connecting" or
    // "disconnected", as the real-time client reports it.
    Q_PROPERTY(QString connectionState READ connectionState NOTIFY connectionChanged)
public:
    static constexpr qint64 kRebuildMs = 100;
    // Made in QML, the page takes its controller from its engine's chat
    // list source once QML begins building it; made elsewhere, from the
    // services it is handed. No source: no controller, an empty list.
    explicit ChatListPageState(QObject* parent = nullptr);
    explicit ChatListPageState(PageServices* services, QObject* parent = nullptr);
    ~ChatListPageState() override;

    void classBegin() override;
    void componentComplete() override {}

    ConversationListModel* model() { return &model_; }
    ChatListController* controller() { return controller_.get(); }
    bool isSyncing() const { return controller_ && controller_->isSyncing(); }
    bool isLoading() const { return controller_ ? controller_->isLoading() : false; }
    bool loadedOnce() const { return controller_ && controller_->loadedOnce(); }
    bool hasMore() const { return controller_ && controller_->hasMore(); }
    bool refreshing() const { return refreshing_; }
    int localReads() const { return controller_ ? controller_->localReads() : 0; }
    QString selectedConversationId() const { return selectedConversationId_; }
    QString connectionState() const;
    // The banner's tap: only while disconnected, "正在重连…" and a reconnect.
    Q_INVOKABLE void reconnectTapped();

    // Opening a conversation: clears its unread count and, for groups, its
    // mentions and announcement mark; makes it the active one. Answers the
    // chat page's arguments {id, name, avatar, jumpToSeqId?} plus the item.
    // Opened into the detail pane, it becomes the selected conversation.
    Q_INVOKABLE QVariantMap openConversation(const QString& conversationId, bool inPane = false);
    // The chat screen's page for the arguments of openConversation (the
    // pane's key when inPane), or null while no chat screen is bound. The
    // end of a page opened as a route counts as routeClosed; a pane's page
    // ends whenever another conversation replaces it, and the list is
    // already up to date then.
    Q_INVOKABLE QObject* chatPageFor(const QVariantMap& args, bool inPane);
    // The chat page opened as a route was closed.
    Q_INVOKABLE void routeClosed(const QString& conversationId);
    Q_INVOKABLE void togglePinned(const QString& conversationId);
    Q_INVOKABLE void toggleMuted(const QString& conversationId);
    // After the user confirmed: deletes and shows the outcome's toast.
    Q_INVOKABLE void deleteConfirmed(const QString& conversationId);
    Q_INVOKABLE QString displayNameOf(const QString& conversationId) const;
    Q_INVOKABLE void refresh();
    // The server's list again, as after a group was created.
    Q_INVOKABLE void reloadConversations();
    Q_INVOKABLE void loadMore();
    // Applies a pending rebuild now (tests, and the first frame).
    void rebuildNow();

Q_SIGNALS:
    void stateChanged();
    void selectedConversationIdChanged();
    void connectionChanged();

private:
    void scheduleRebuild();

    void start(PageServices* services);

    ConversationListModel model_;
    std::unique_ptr<ChatListController> controller_;
    // The chat pages of its services; none: nothing opens.
    std::shared_ptr<ChatPageFactory> chatPages_;
    Timer rebuildTimer_;
    bool refreshing_ = false;
    QString selectedConversationId_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv::ui
