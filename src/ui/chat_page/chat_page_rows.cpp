#include "ui/chat_page/chat_page_rows.h"

#include "core/sdk/payload_readers.h"
#include "im/chat/chat_message_controller.h"
#include "im/ws/ws_client.h"
#include "ui/messages/message_row.h"

namespace qv::ui {

const MessageContentView* ChatPageRows::cachedContentView(const QString& id, const QVariantMap& message) const {
    const auto cached = content_.constFind(id);
    return cached != content_.cend() && cached->message == message ? &cached->view : nullptr;
}

MessageRowView ChatPageRows::rowFor(const ChatMessageController& controller, const Selection& selection,
                                    const ChatMessage& record, const ChatMessageListModel::Derived& derived,
                                    MeetingStates& meetings) {
    const QVariantMap message = record.toMap();
    const QString id = record.rowId();
    const bool group = controller.isGroup();
    auto cached = content_.find(id);
    if (cached == content_.end() || cached->message != message) {
        ++contentBuilds_;
        cached = content_.insert(id, {message, buildMessageContentView(message, group, meetings)});
    }
    // Bounded by the listed messages: a cache twice that size starts over.
    if (content_.size() > 2 * controller.messages().size() + 64) {
        const Cached keep = *cached;
        content_.clear();
        content_.insert(id, keep);
        cached = content_.find(id);
    }

    MessageRowContext context;
    context.conversation = controller.conversation();
    // The row rules read the conversation's type from the map; the
    // controller's own reading of it wins.
    context.conversation.insert(QStringLiteral("type"), group ? 1 : (controller.isOfficialAccount() ? 2 : 0));
    context.myUserId = controller.myUserIdText();
    if (const auto me = WsClient::instance().currentUserInfo()) {
        context.ownAvatarUrl = toStringOrEmpty(me->value(QStringLiteral("avatarUrl")));
        for (const char* key : {"displayName", "nickname", "username"}) {
            context.ownName = toStringOrEmpty(me->value(QLatin1String(key)));
            if (!context.ownName.isEmpty()) break;
        }
    }
    context.peerReadSeqId = controller.peerReadSeqId();
    context.multiSelectMode = selection.active;
    context.selectedIds = selection.ids;
    if (derived.highlighted) {
        context.highlightedId = id;
    }
    context.groupReadCounts.insert(id, derived.readCount);
    MessageRowView row = buildMessageRow(message, cached->view, context);
    // The list model's delivery state is the page's one truth (a confirmed
    // message counts as read only from seq 1 on).
    if (!group && !row.content.isNotice) {
        row.statusKind = derived.sendStatus;
    }
    return row;
}

}  // namespace qv::ui
