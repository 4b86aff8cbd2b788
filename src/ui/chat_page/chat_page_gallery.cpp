#include "core/sdk/payload_readers.h"
#include "im/chat/chat_message_controller.h"
#include "im/content/content_types.h"
#include "ui/chat_page/chat_page_state.h"

namespace qv::ui {
namespace {

// The same rule as the rows': a web address always; a local path only for
// this device's own message still being sent; anything else shows nothing.
bool galleryMayShow(const QString& url, const QVariantMap& message) {
    if (isHttpUrl(url)) return true;
    const bool ownUnconfirmed = isTrue(message.value(QStringLiteral("isMe"))) &&
                                (toIntOr(message.value(QStringLiteral("seqId"))) == PENDING_SEQ_ID ||
                                 isTrue(message.value(QStringLiteral("sendFailed"))));
    return !url.isEmpty() && ownUnconfirmed;
}

}  // namespace

QVariantList ChatPageState::galleryItems() const {
    return controller_ ? galleryItemsOf(controller_->messageList()) : QVariantList();
}

QVariantList ChatPageState::galleryItemsOf(const QVariantList& messages) {
    QVariantList items;
    // The list is newest first; the gallery runs oldest first.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const QVariantMap m = it->toMap();
        if (isTrue(m.value(QStringLiteral("isRecalled")))) continue;
        const int type = contentTypeOfMessage(m);
        if (type != MessageContentType::picture && type != MessageContentType::video) continue;
        const std::optional<QVariantMap> content = decodeContentMap(contentOfMessage(m));
        if (!content) continue;
        const QString url = toStringOrEmpty(content->value(QStringLiteral("url")));
        if (url.isEmpty() || !galleryMayShow(url, m)) continue;
        const QVariantMap encrypted = content->value(QStringLiteral("encrypted")).toMap();
        QString messageId = toStringOrEmpty(m.value(QStringLiteral("id")));
        if (messageId.isEmpty()) messageId = toStringOrEmpty(m.value(QStringLiteral("clientMessageId")));
        QString thumbnail = toStringOrEmpty(content->value(QStringLiteral("thumbnailUrl")));
        if (thumbnail.isEmpty()) thumbnail = toStringOrEmpty(content->value(QStringLiteral("thumbnail")));
        if (!thumbnail.isEmpty() && !galleryMayShow(thumbnail, m)) thumbnail.clear();
        const auto text = [&](const char* key) {
            const QString own = toStringOrEmpty(content->value(QLatin1String(key)));
            return own.isEmpty() ? toStringOrEmpty(encrypted.value(QLatin1String(key))) : own;
        };
        QVariantMap item{{QStringLiteral("url"), url},
                         {QStringLiteral("isVideo"), type == MessageContentType::video},
                         {QStringLiteral("messageId"), messageId},
                         {QStringLiteral("thumbnailUrl"), thumbnail},
                         {QStringLiteral("ext"), text("ext")},
                         {QStringLiteral("mime"), text("mime")},
                         {QStringLiteral("ownUnconfirmed"), !isHttpUrl(url)}};
        if (!encrypted.isEmpty()) item.insert(QStringLiteral("encrypted"), encrypted);
        items.append(item);
    }
    return items;
}

int ChatPageState::galleryIndexOf(const QVariantList& items, const QString& messageId) {
    return mediaIndexOf(items, messageId);
}

}  // namespace qv::ui
