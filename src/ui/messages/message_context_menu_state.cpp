/*
 * Decides which actions a message's menu offers and where its panel opens. The entries follow from
 * the message's type, its recalled state and the caller's context, and the order of the appends is
 * the order on screen. The placement is plain geometry on window, insets and pointer, handed to
 * QML as a map.
 */
#include "ui/messages/message_context_menu_state.h"

#include <algorithm>

#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"

namespace qv::ui {

namespace {

// Key, icon and colour are read as Latin-1, so they must stay plain ASCII; the label comes as a
// QString because it holds Chinese text.
QVariantMap entry(const char* key, const QString& label, const char* icon, const char* colour = "",
                  bool enabled = true) {
    return {{QStringLiteral("key"), QLatin1String(key)},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), QLatin1String(icon)},
            {QStringLiteral("colour"), QLatin1String(colour)},
            {QStringLiteral("enabled"), enabled}};
}

}  // namespace

QVariantList messageMenuEntries(const QVariantMap& message, const QString& messageId,
                                const MessageMenuContext& context) {
    namespace T = MessageContentType;
    const int type = contentTypeOfMessage(message);
    const bool recalled = isTrue(message.value(QStringLiteral("isRecalled")));
    // A "replyTo" that is present but null counts as no quote, so such a message can still be
    // forwarded.
    const bool quotes =
        message.contains(QStringLiteral("replyTo")) && !message.value(QStringLiteral("replyTo")).isNull();
    QVariantList items;
    if (!recalled && (context.isMe || context.isOperator || context.isGroupOwner) && type != T::callRecord &&
        type != T::redPacket) {
        items.append(entry("recall", QStringLiteral("撤回"), "undo"));
    }
    if (!recalled && type == T::voice && !context.hasTranscript) {
        // While the transcription runs, the entry keeps its key and place but is disabled, so it
        // cannot be started twice from here.
        items.append(context.transcribing ? entry("transcribe", QStringLiteral("识别中..."), "document", "", false)
                                          : entry("transcribe", QStringLiteral("转文字"), "document"));
    }
    if (!recalled && type == T::text) items.append(entry("copy", QStringLiteral("复制"), "copy"));
    if (!recalled && type == T::picture) items.append(entry("copyImage", QStringLiteral("复制图片"), "copy"));
    // A dice throw has the sticker type too, so only its content tells it apart.
    if (!recalled && (type == T::picture || (type == T::sticker && !isDiceContent(contentOfMessage(message))))) {
        items.append(entry("favoriteSticker", QStringLiteral("收藏表情"), "star"));
    }
    if (!recalled) items.append(entry("reply", QStringLiteral("引用"), "reply"));
    if (!recalled && !quotes && (type == T::text || type == T::picture || type == T::video || type == T::meetingCard)) {
        items.append(entry("forward", QStringLiteral("转发"), "share"));
    }
    items.append(entry("multiselect", QStringLiteral("多选"), "checkCircle"));
    if (!recalled && context.canPin && type != T::callRecord && type != T::systemNotice) {
        // Without an id the message cannot be matched to the pinned list, and "pin" is offered.
        const bool pinned = !messageId.isEmpty() && context.pinnedMessageIds.contains(messageId);
        items.append(pinned ? entry("unpin", QStringLiteral("取消置顶"), "unpin")
                            : entry("pin", QStringLiteral("置顶"), "pin"));
    }
    if (!context.isMe) items.append(entry("report", QStringLiteral("举报"), "flag", "#FF9800"));
    items.append(entry("delete", QStringLiteral("删除"), "trash", "#F44336"));
    return items;
}

MessageMenuPlacement placeMessageMenu(QSizeF window, double insetTop, double insetBottom, QPointF pointer,
                                      double widthFactor) {
    const double w = window.width();
    const double h = window.height();
    const double x = pointer.x();
    const double y = pointer.y();
    // The 4 is the gap between pointer and panel. In a 400 x 800 window without insets, a press at
    // (300, 700) leaves 96 below and 696 above: the panel opens above, maxHeight is 400 and top is
    // 700 - 400 - 4 = 296.
    const double roomBelow = h - insetBottom - y - 4;
    const double roomAbove = y - insetTop - 4;
    MessageMenuPlacement p;
    p.above = roomBelow < 200 && roomAbove > roomBelow;
    p.maxHeight = std::clamp(p.above ? roomAbove : roomBelow, 100.0, 400.0);
    const double top = p.above ? y - p.maxHeight - 4 : y + 4;
    // The outer max comes last, so the 8 px distance from the top inset wins over the other
    // bounds.
    p.top = std::max(insetTop + 8, std::min(top, h));
    double left = x;
    // 208 is the panel's 200 plus the right margin of 8: x = 300 in a width of 400 moves to 192.
    // The left margin is applied afterwards and wins when both cannot hold.
    if (left + 200 > w - 8) left = w - 208;
    if (left < 8) left = 8;
    // The scaled bounds win over the plain ones; on a window narrower than
    // the panel the left margin does.
    p.left = std::max(16 * widthFactor, std::min(left, w - 200 * widthFactor));
    p.width = 200 * widthFactor;
    return p;
}

QVariantMap MessageContextMenuState::placement(double windowWidth, double windowHeight, double insetTop,
                                               double insetBottom, double x, double y, double widthFactor) {
    const MessageMenuPlacement p =
        placeMessageMenu(QSizeF(windowWidth, windowHeight), insetTop, insetBottom, QPointF(x, y), widthFactor);
    return {{QStringLiteral("left"), p.left},
            {QStringLiteral("top"), p.top},
            {QStringLiteral("width"), p.width},
            {QStringLiteral("maxHeight"), p.maxHeight},
            {QStringLiteral("above"), p.above}};
}

}  // namespace qv::ui
