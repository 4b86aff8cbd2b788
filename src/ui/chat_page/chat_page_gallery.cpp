#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "core/sdk/payload_readers.h"
#include "im/chat/chat_message_controller.h"
#include "im/content/content_types.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/messages/message_row.h"
#include "ui/media/media_gallery.h"

namespace qv::ui {
namespace {

// The same rule as the rows': a web address always; a local path only for
// this device's own message still being sent; anything else shows nothing.
bool galleryMayShow(const QString& url, bool webAddress, const QVariantMap& message) {
    if (webAddress) return true;
    return !url.isEmpty() && isOwnUnconfirmed(message);
}

// A content key's text as the tolerant readers give it (numbers in decimal).
QString galleryText(const QJsonObject& object, const char* key) {
    return toStringOrEmpty(object.value(QLatin1String(key)).toVariant());
}

QString galleryText(const QVariantMap& map, const QString& key) { return toStringOrEmpty(map.value(key)); }

// The item of a message, from its content as the message carries it.
std::optional<GalleryMediaItem> itemFromContent(const QVariantMap& m, bool video) {
    const QString contentText = contentOfMessage(m);
    if (contentText.isEmpty()) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(contentText.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject content = doc.object();
    GalleryMediaItem item;
    item.url = galleryText(content, "url");
    const bool webUrl = isHttpUrl(item.url);
    if (item.url.isEmpty() || !galleryMayShow(item.url, webUrl, m)) return std::nullopt;
    const QJsonObject encrypted = content.value(QLatin1String("encrypted")).toObject();
    for (const char* key : {"thumbnailUrl", "thumbnail"}) {
        const QString thumbnail = galleryText(content, key);
        if (!thumbnail.isEmpty() && galleryMayShow(thumbnail, isHttpUrl(thumbnail), m)) {
            item.thumbnailUrl = thumbnail;
            break;
        }
    }
    const auto text = [&](const char* key) {
        const QString own = galleryText(content, key);
        return own.isEmpty() ? galleryText(encrypted, key) : own;
    };
    item.isVideo = video;
    item.ext = text("ext");
    item.mime = text("mime");
    item.ownUnconfirmed = !webUrl;
    if (!encrypted.isEmpty()) item.encrypted = encrypted.toVariantMap();
    return item;
}

// The item of a message from the content part of its row, which holds the
// content already decoded, with every address the rows may not show taken
// out by the rule above.
std::optional<GalleryMediaItem> itemFromRow(const QVariantMap& m, const QVariantMap& media, bool video) {
    // Made once: the pass reads them from thousands of maps.
    static const QString urlKey = QStringLiteral("url");
    static const QString thumbnailUrlKey = QStringLiteral("thumbnailUrl");
    static const QString thumbnailKey = QStringLiteral("thumbnail");
    static const QString encryptedKey = QStringLiteral("encrypted");
    static const QString extKey = QStringLiteral("ext");
    static const QString mimeKey = QStringLiteral("mime");
    GalleryMediaItem item;
    item.url = galleryText(media, urlKey);
    if (item.url.isEmpty()) return std::nullopt;
    // Left in the row, an address of any other message is a web address.
    item.ownUnconfirmed = isOwnUnconfirmed(m) && !isHttpUrl(item.url);
    item.thumbnailUrl = galleryText(media, thumbnailUrlKey);
    if (item.thumbnailUrl.isEmpty()) item.thumbnailUrl = galleryText(media, thumbnailKey);
    const QVariant encrypted = media.value(encryptedKey);
    if (encrypted.typeId() == QMetaType::QVariantMap) item.encrypted = encrypted.toMap();
    const auto text = [&](const QString& key) {
        const QString own = galleryText(media, key);
        return own.isEmpty() && !item.encrypted.isEmpty() ? galleryText(item.encrypted, key) : own;
    };
    item.isVideo = video;
    item.ext = text(extKey);
    item.mime = text(mimeKey);
    return item;
}

}  // namespace

QList<GalleryMediaItem> ChatPageState::galleryMediaOf(const QVariantList& messages, const ContentViewLookup& viewOf) {
    QList<GalleryMediaItem> items;
    items.reserve(messages.size());
    static const QString recalledKey = QStringLiteral("isRecalled");
    // The list is newest first; the gallery runs oldest first.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const QVariantMap m = it->toMap();
        if (isTrue(m.value(recalledKey))) continue;
        const int type = contentTypeOfMessage(m);
        if (type != MessageContentType::picture && type != MessageContentType::video) continue;
        const bool video = type == MessageContentType::video;
        // The gallery is built at the tap, over every loaded message: the
        // content the rows decoded is read where there is one, and only
        // a message without a row has its content parsed here.
        const QString id = messageRowId(m);
        const MessageContentView* view = viewOf ? viewOf(id, m) : nullptr;
        std::optional<GalleryMediaItem> item =
            view && view->hasMedia ? itemFromRow(m, view->media, video) : itemFromContent(m, video);
        if (!item) continue;
        item->messageId = id;
        items.append(std::move(*item));
    }
    return items;
}

MediaGallery* ChatPageState::galleryAt(const QString& messageId) const {
    QList<GalleryMediaItem> items;
    if (controller_) {
        items = galleryMediaOf(controller_->messageList(), [this](const QString& id, const QVariantMap& message) {
            return rows_.cachedContentView(id, message);
        });
    }
    const int index = galleryMediaIndexOf(items, messageId);
    return new MediaGallery(std::move(items), index);
}

int ChatPageState::galleryMediaIndexOf(const QList<GalleryMediaItem>& items, const QString& messageId) {
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).messageId == messageId) return i;
    }
    return 0;
}

}  // namespace qv::ui
