#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"
#include "ui/kit/chat_pages.h"

namespace qv::ui {

class DetailPaneController;
class PageNavigator;

// What opening a conversation from outside a screen (a toast, the banner)
// reaches.
struct ConversationOpening {
    std::function<std::optional<QString>()> activeConversation;
    std::function<void(std::optional<QString>)> setActiveConversation;
    std::function<QCoro::Task<std::optional<QVariantMap>>(QString conversationId)> conversationRow;
    std::function<void(QString conversationId)> clearUnread;
    std::function<DetailPaneController*()> pane;
    std::function<std::shared_ptr<PageNavigator>()> rootNavigator;  // null without one
    ChatPageBuilder chatPage;

    // The process's: the active conversation of transport, the given
    // conversations table, DetailPaneController::current(), the shell's
    // root navigator and chatPageBuilder().
    static ConversationOpening fromProcess(std::shared_ptr<ConversationStore> conversations,
                                           std::shared_ptr<ChatTransport> transport);
};

// The chat arguments of a toast click: "id", the row's name and avatar,
// "type", the peer and group columns, "muteAll" and "blockLinks".
QVariantMap chatOpenArgsFromRow(const QString& conversationId, const QVariantMap& row);

// A toast click: nothing for the open conversation; the conversation made
// active, then its chat page as the pane's only page, or on the root
// navigator after popping back to its first page. A conversation that is
// not stored opens nothing and clears the active conversation again.
QCoro::Task<void> openConversationFromToast(ConversationOpening opening, QString conversationId);

// Shows the page: the pane's only page when there is a pane (keyed
// "chat_" + id), else pushed on the root navigator (popping to its first
// page first when popToFirst).
void showChatPage(const ConversationOpening& opening, const QString& conversationId, const QVariantMap& args,
                  bool popToFirst);

}  // namespace qv::ui
