#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"
#include "ui/kit/chat_pages.h"

namespace qv::ui {

class DetailPaneController;
class PageNavigator;

// Where a chat page opened from outside its screens (a toast, the banner)
// goes, and how it is made.
class ChatPageHost {
public:
    virtual ~ChatPageHost() = default;
    // The wide layout's detail pane; null in the narrow one.
    virtual DetailPaneController* pane() = 0;
    // The shell's root navigator; null without one.
    virtual std::shared_ptr<PageNavigator> rootNavigator() = 0;
    // The chat page for these arguments; nothing while no chat screen is
    // bound.
    virtual std::optional<QVariant> chatPage(const QVariantMap& args, const QString& key, bool fromNotification) = 0;
};

// The process's: DetailPaneController::current(), the shell's root
// navigator and the chat pages of the window's engine.
class ShellChatPageHost final : public ChatPageHost {
public:
    explicit ShellChatPageHost(std::shared_ptr<ChatPageFactory> chatPages);

    DetailPaneController* pane() override;
    std::shared_ptr<PageNavigator> rootNavigator() override;
    std::optional<QVariant> chatPage(const QVariantMap& args, const QString& key, bool fromNotification) override;

private:
    std::shared_ptr<ChatPageFactory> chatPages_;
};

// The banner's and the toasts' until the application's wiring hands the
// shell's: a tap then opens nothing.
class NoChatPageHost final : public ChatPageHost {
public:
    DetailPaneController* pane() override { return nullptr; }
    std::shared_ptr<PageNavigator> rootNavigator() override { return nullptr; }
    std::optional<QVariant> chatPage(const QVariantMap&, const QString&, bool) override { return std::nullopt; }
};

// The chat arguments of a toast click: "id", the row's name and avatar,
// "type", the peer and group columns, "muteAll" and "blockLinks".
QVariantMap chatOpenArgsFromRow(const QString& conversationId, const QVariantMap& row);

// A toast click: nothing for the open conversation; the conversation made
// active, then its chat page as the pane's only page, or on the root
// navigator after popping back to its first page. A conversation that is
// not stored opens nothing and clears the active conversation again.
// The open conversation is the transport's active one; the row is the
// table's.
QCoro::Task<void> openConversationFromToast(std::shared_ptr<ConversationStore> conversations,
                                            std::shared_ptr<ChatTransport> transport,
                                            std::shared_ptr<ChatPageHost> pages, QString conversationId);

// Shows the page: the pane's only page when there is a pane (keyed
// "chat_" + id), else pushed on the root navigator (popping to its first
// page first when popToFirst).
void showChatPage(ChatPageHost& pages, const QString& conversationId, const QVariantMap& args, bool popToFirst);

}  // namespace qv::ui
