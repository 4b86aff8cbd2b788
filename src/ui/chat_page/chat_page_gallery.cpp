#include <QJsonDocument>
#include <QJsonObject>

#include "core/sdk/payload_readers.h"
#include "im/chat/chat_message_controller.h"
#include "im/content/content_types.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/media/media_gallery.h"

namespace qv::ui {
namespace {

// The same rule as the rows': a web address always; a local path only for
// this device's own message still being sent; anything else shows nothing.
bool galleryMayShow(const QString& url, bool webAddress, const QVariantMap& message) {
    if (webAddress) return true;
    const bool ownUnconfirmed = isTrue(message.value(QStringLiteral("isMe"))) &&
                                (toIntOr(message.value(QStringLiteral("seqId"))) == PENDING_SEQ_ID ||
                                 isTrue(message.value(QStringLiteral("sendFailed"))));
    return !url.isEmpty() && ownUnconfirmed;
}

// A content key's text as the tolerant readers give it (numbers in decimal).
QString galleryText(const QJsonObject& object, const char* key) {
    return toStringOrEmpty(object.value(QLatin1String(key)).toVariant());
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
        // Read straight from the parsed object: the gallery is built at the
        // tap, over every loaded message, so no whole map is made per item.
        const QString contentText = contentOfMessage(m);
        if (contentText.isEmpty()) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(contentText.toUtf8());
        if (!doc.isObject()) continue;
        const QJsonObject content = doc.object();
        const QString url = galleryText(content, "url");
        const bool webUrl = isHttpUrl(url);
        if (url.isEmpty() || !galleryMayShow(url, webUrl, m)) continue;
        const QJsonObject encrypted = content.value(QLatin1String("encrypted")).toObject();
        QString messageId = toStringOrEmpty(m.value(QStringLiteral("id")));
        if (messageId.isEmpty()) messageId = toStringOrEmpty(m.value(QStringLiteral("clientMessageId")));
        QString thumbnail = galleryText(content, "thumbnailUrl");
        if (thumbnail.isEmpty()) thumbnail = galleryText(content, "thumbnail");
        if (!thumbnail.isEmpty() && !galleryMayShow(thumbnail, isHttpUrl(thumbnail), m)) thumbnail.clear();
        const auto text = [&](const char* key) {
            const QString own = galleryText(content, key);
            return own.isEmpty() ? galleryText(encrypted, key) : own;
        };
        QVariantMap item{{QStringLiteral("url"), url},
                         {QStringLiteral("isVideo"), type == MessageContentType::video},
                         {QStringLiteral("messageId"), messageId},
                         {QStringLiteral("thumbnailUrl"), thumbnail},
                         {QStringLiteral("ext"), text("ext")},
                         {QStringLiteral("mime"), text("mime")},
                         {QStringLiteral("ownUnconfirmed"), !webUrl}};
        if (!encrypted.isEmpty()) item.insert(QStringLiteral("encrypted"), encrypted.toVariantMap());
        items.append(item);
    }
    return items;
}

QObject* ChatPageState::galleryAt(const QString& messageId) const {
    QVariantList items = galleryItems();
    const int index = galleryIndexOf(items, messageId);
    return new MediaGallery(std::move(items), index);
}

int ChatPageState::galleryIndexOf(const QVariantList& items, const QString& messageId) {
    return mediaIndexOf(items, messageId);
}

}  // namespace qv::ui
