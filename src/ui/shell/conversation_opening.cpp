#include "ui/shell/conversation_opening.h"

#include <QQuickItem>

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/detail_pane_navigation.h"

namespace qv::ui {
namespace {

QVariant openingColumn(const QVariantMap& row, const char* column) {
    const QVariant value = row.value(QLatin1String(column));
    return isNullValue(value) ? QVariant() : value;
}

}  // namespace

ConversationOpening ConversationOpening::fromProcess(std::shared_ptr<ConversationStore> conversations,
                                                     std::shared_ptr<ChatTransport> transport) {
    ConversationOpening o;
    o.activeConversation = [transport] { return transport->getActiveConversationId(); };
    o.setActiveConversation = [transport](std::optional<QString> id) { transport->setActiveConversationId(id); };
    o.conversationRow = [conversations](QString id) { return conversations->getConversation(std::move(id)); };
    o.clearUnread = [conversations](QString id) {
        spawn(qv::clearUnread(conversations, std::move(id)), QStringLiteral("clear unread"));
    };
    o.pane = [] { return DetailPaneController::current(); };
    o.rootNavigator = []() -> std::shared_ptr<PageNavigator> {
        QQuickItem* item = rootNavigatorItem();
        return item ? std::shared_ptr<PageNavigator>(itemNavigator(item)) : nullptr;
    };
    o.chatPage = chatPageBuilder();
    return o;
}

QVariantMap chatOpenArgsFromRow(const QString& conversationId, const QVariantMap& row) {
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

void showChatPage(const ConversationOpening& opening, const QString& conversationId, const QVariantMap& args,
                  bool popToFirst) {
    if (!opening.chatPage) {
        return;  // no chat screen bound: nothing to show
    }
    if (DetailPaneController* pane = opening.pane ? opening.pane() : nullptr) {
        pane->replaceAll(opening.chatPage(args, QStringLiteral("chat_") + conversationId, true));
        return;
    }
    const std::shared_ptr<PageNavigator> navigator = opening.rootNavigator ? opening.rootNavigator() : nullptr;
    if (!navigator) {
        return;
    }
    if (popToFirst) {
        while (navigator->canPop()) {
            navigator->pop();
        }
    }
    navigator->push(opening.chatPage(args, QString(), true));
}

QCoro::Task<void> openConversationFromToast(ConversationOpening opening, QString conversationId) {
    if (opening.activeConversation() == std::optional<QString>(conversationId)) {
        co_return;
    }
    opening.setActiveConversation(conversationId);
    std::optional<QVariantMap> row;
    try {
        auto read = opening.conversationRow(conversationId);
        row = co_await std::move(read);
    } catch (...) {
        row.reset();
    }
    if (!row) {
        opening.setActiveConversation(std::nullopt);
        co_return;
    }
    showChatPage(opening, conversationId, chatOpenArgsFromRow(conversationId, *row), true);
}

}  // namespace qv::ui
