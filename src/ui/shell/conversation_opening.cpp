/*
 * Turns a click on a toast into a chat page on screen. openConversationFromToast() marks the
 * conversation active, reads its row, has chatOpenArgsFromRow() map the columns to page arguments
 * and passes them to showChatPage(). That function asks the ChatPageHost for a page and puts it in
 * the detail pane when there is one, else on the root navigator. The transport's active
 * conversation is the shared state that stops a repeated click.
 */
#include "ui/shell/conversation_opening.h"

#include <QQuickItem>

#include "core/sdk/payload_readers.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/detail_pane_navigation.h"

namespace qv::ui {
namespace {

// A null column and a missing one both come out as an invalid QVariant, so the argument's key is
// there but holds no value.
QVariant openingColumn(const QVariantMap& row, const char* column) {
    const QVariant value = row.value(QLatin1String(column));
    return isNullValue(value) ? QVariant() : value;
}

}  // namespace

ShellChatPageHost::ShellChatPageHost(std::shared_ptr<ChatPageFactory> chatPages) : chatPages_(std::move(chatPages)) {}

DetailPaneController* ShellChatPageHost::pane() { return DetailPaneController::current(); }

std::shared_ptr<PageNavigator> ShellChatPageHost::rootNavigator() {
    QQuickItem* item = rootNavigatorItem();
    return item ? std::shared_ptr<PageNavigator>(itemNavigator(item)) : nullptr;
}

std::optional<QVariant> ShellChatPageHost::chatPage(const QVariantMap& args, const QString& key,
                                                    bool fromNotification) {
    // A page that could not be made opens nothing, as no chat screen would:
    // the pane keeps what it shows and the navigator its stack.
    QVariant page = chatPages_->page(args, key, fromNotification);
    if (!page.isValid()) return std::nullopt;
    return page;
}

QVariantMap chatOpenArgsFromRow(const QString& conversationId, const QVariantMap& row) {
    // A row without a usable type counts as 0, which takes the peer branch below; only 1 is a
    // group.
    const int type = static_cast<int>(toIntOr(row.value(QStringLiteral("type")), 0));
    const bool group = type == 1;
    QVariantMap args;
    args.insert(QStringLiteral("id"), conversationId);
    if (group) {
        // A remark that is set stays, even when empty.
        const QVariant remark = row.value(QStringLiteral("group_remark"));
        args.insert(QStringLiteral("name"),
                    toStringOrEmpty(isNullValue(remark) ? row.value(QStringLiteral("group_name")) : remark));
        args.insert(QStringLiteral("avatar"), toStringOrEmpty(row.value(QStringLiteral("group_avatar"))));
    } else {
        args.insert(QStringLiteral("name"), toStringOrEmpty(row.value(QStringLiteral("peer_user_name"))));
        args.insert(QStringLiteral("avatar"), toStringOrEmpty(row.value(QStringLiteral("peer_user_avatar"))));
    }
    args.insert(QStringLiteral("type"), type);
    // The plain columns go along beside "name" and "avatar": here a null stays apart from an empty
    // text, a difference those two lose.
    args.insert(QStringLiteral("peerUserId"), openingColumn(row, "peer_user_id"));
    args.insert(QStringLiteral("peerUserName"), openingColumn(row, "peer_user_name"));
    args.insert(QStringLiteral("peerUserAvatar"), openingColumn(row, "peer_user_avatar"));
    args.insert(QStringLiteral("groupName"), openingColumn(row, "group_name"));
    args.insert(QStringLiteral("groupAvatar"), openingColumn(row, "group_avatar"));
    args.insert(QStringLiteral("groupRemark"), openingColumn(row, "group_remark"));
    args.insert(QStringLiteral("announcement"), openingColumn(row, "announcement"));
    args.insert(QStringLiteral("muteAll"), toIntOr(row.value(QStringLiteral("mute_all")), 0) == 1);
    args.insert(QStringLiteral("blockLinks"), toIntOr(row.value(QStringLiteral("block_links")), 0) == 1);
    return args;
}

void showChatPage(ChatPageHost& pages, const QString& conversationId, const QVariantMap& args, bool popToFirst) {
    if (DetailPaneController* pane = pages.pane()) {
        // No chat screen bound: nothing to show.
        if (std::optional<QVariant> page = pages.chatPage(args, QStringLiteral("chat_") + conversationId, true)) {
            pane->replaceAll(*page);
        }
        return;
    }
    const std::shared_ptr<PageNavigator> navigator = pages.rootNavigator();
    if (!navigator) {
        return;
    }
    // The page is made before anything is popped, so a failure here leaves the user's stack as it
    // was. The key is empty on this path; only the pane gets one, such as "chat_42" for id "42".
    std::optional<QVariant> page = pages.chatPage(args, QString(), true);
    if (!page) {
        return;
    }
    if (popToFirst) {
        while (navigator->canPop()) {
            navigator->pop();
        }
    }
    navigator->push(*page);
}

// The pointers and the id are taken by value, so the coroutine keeps them alive across the wait
// for the row.
QCoro::Task<void> openConversationFromToast(std::shared_ptr<ConversationStore> conversations,
                                            std::shared_ptr<ChatTransport> transport,
                                            std::shared_ptr<ChatPageHost> pages, QString conversationId) {
    if (transport->getActiveConversationId() == std::optional<QString>(conversationId)) {
        co_return;
    }
    // Set before the read, so that a second click on the same conversation during the wait ends at
    // the check above.
    transport->setActiveConversationId(conversationId);
    std::optional<QVariantMap> row;
    try {
        auto read = conversations->getConversation(conversationId);
        row = co_await std::move(read);
    } catch (...) {
        // A failed read is treated like a conversation that is not stored.
        row.reset();
    }
    if (!row) {
        // Left set, the id would make the next click on this conversation look like one on an open
        // chat.
        transport->setActiveConversationId(std::nullopt);
        co_return;
    }
    showChatPage(*pages, conversationId, chatOpenArgsFromRow(conversationId, *row), true);
}

}  // namespace qv::ui
