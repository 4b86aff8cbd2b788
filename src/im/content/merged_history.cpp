/*
 * Writes a selection of messages as one JSON record and turns such a record back into rows for
 * display. On the way out, buildMergedRecord flattens the messages into text entries and takes the
 * summary from the first three. On the way in, readMergedRecord drops items of the wrong type, and
 * chatRecordRows gives one row per remaining entry. The rows and the viewer's media list are
 * computed from the same entries under the same url test, which is what lets a row point into that
 * list by position. Nothing is kept between calls.
 */
#include "im/content/merged_history.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"

namespace qv {

namespace {

namespace T = MessageContentType;

// Counted in UTF-16 units without the "...": a text of 20 stays whole, one of 21 becomes its first
// 20 and the dots.
constexpr qsizetype kSummaryCut = 20;
// The two units cannot be confused for present-day times: 10^11 as seconds lies past the year
// 5000, while as milliseconds it is early 1973. A millisecond time before that would be taken for
// seconds.
constexpr qint64 kMillisecondsFrom = 100'000'000'000LL;  // 10^11

// Strict on purpose of its callers: a number or a map under a text key counts as absent, so their
// fallbacks apply. Use asText where a number must show too.
QString textOrEmpty(const QVariant& v) { return v.typeId() == QMetaType::QString ? v.toString() : QString(); }

// The text of a value of a decoded content: texts as they are, numbers in
// decimal, anything else empty.
QString asText(const QVariant& v) {
    // Maps and lists are turned away here, before the general conversion sees them, so that a
    // nested value never ends up in a label.
    if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) {
        return {};
    }
    return toStringOrEmpty(v);
}

// A key that holds an empty text or something other than a text is passed over like a missing one.
QString firstNonEmptyText(const QVariantMap& m, const char* a, const char* b) {
    const QString first = textOrEmpty(m.value(QLatin1String(a)));
    return first.isEmpty() ? textOrEmpty(m.value(QLatin1String(b))) : first;
}

// The empty answer means "no label" and is tested by mergedSummaryLine and mergedForwardEntry. A
// label added here therefore changes both the summary and the forwarded content of that type.
QString mediaLabel(int type) {
    switch (type) {
        case T::picture:
            return QStringLiteral("[图片]");
        case T::voice:
            return QStringLiteral("[语音]");
        case T::video:
            return QStringLiteral("[视频]");
        case T::file:
            return QStringLiteral("[文件]");
        default:
            return {};
    }
}

// Starts a row with neutral values, so that the row builders set only what differs and a view
// finds these keys whatever the kind. "size" is the exception: only fileRow adds it. A mediaIndex
// of -1 means the row has no place in the media list.
QVariantMap row(const QVariantMap& entry, const QString& kind) {
    return {{QStringLiteral("senderName"), textOrEmpty(entry.value(QStringLiteral("senderName")))},
            {QStringLiteral("time"), mergedEntryTimeLabel(entry.value(QStringLiteral("createdAt")))},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("text"), QString()},
            {QStringLiteral("url"), QString()},
            {QStringLiteral("thumbnail"), QString()},
            {QStringLiteral("name"), QString()},
            {QStringLiteral("sizeText"), QString()},
            {QStringLiteral("tappable"), false},
            {QStringLiteral("card"), QVariantMap()},
            {QStringLiteral("isGroupCard"), false},
            {QStringLiteral("mediaIndex"), -1}};
}

// Replaces kind and text and leaves the other keys as they were, so a caller may add to the row
// afterwards, as cardRow does.
QVariantMap line(QVariantMap r, const QString& text) {
    r.insert(QStringLiteral("kind"), QStringLiteral("line"));
    r.insert(QStringLiteral("text"), text);
    return r;
}

// A record is written by its sender: of the addresses it names, only web
// ones are shown or opened, never a path of this machine.
QString recordWebUrl(const QVariant& v) {
    const QString url = textOrEmpty(v);
    return isHttpUrl(url) ? url : QString();
}

// The first match wins: when two entries share a url and a kind, both rows point at the earlier
// item. The kind is compared too, because a picture and a video may name the same url.
int recordMediaIndexOf(const QVariantList& media, const QString& url, bool video) {
    for (qsizetype i = 0; i < media.size(); ++i) {
        const QVariantMap m = media.at(i).toMap();
        if (m.value(QStringLiteral("url")).toString() == url && m.value(QStringLiteral("isVideo")).toBool() == video) {
            return int(i);
        }
    }
    return -1;
}

}  // namespace

bool isForwardableMessage(const QVariantMap& message) {
    // A recalled message was taken back by its sender: no copy of it may
    // travel on, neither as a forward nor inside a merged record.
    if (isRecalledMessage(message)) return false;
    const int type = contentTypeOfMessage(message);
    if (type == T::voice || type == T::callRecord || type == T::redPacket) return false;
    // Dice travel under the sticker type, so the type alone cannot tell them apart; the content
    // has to be looked at.
    if (type == T::sticker && isDiceContent(contentOfMessage(message))) return false;
    return true;
}

QVariantList selectedMessagesInOrder(const QVariantList& messages, const QSet<QString>& selectedIds) {
    QVariantList picked;
    for (const QVariant& v : messages) {
        if (selectedIds.contains(toStringOrEmpty(v.toMap().value(QStringLiteral("id"))))) picked.append(v);
    }
    // The sort must be stable: messages with an equal seqId, such as several pending ones, keep
    // the order they had in the list.
    std::stable_sort(picked.begin(), picked.end(), [](const QVariant& a, const QVariant& b) {
        return toIntOr(a.toMap().value(QStringLiteral("seqId"))) < toIntOr(b.toMap().value(QStringLiteral("seqId")));
    });
    return picked;
}

QString mergedRecordTitle(const QVariantMap& conversation) {
    QString name;
    // Type 1 is the group chat. A group without any name gives "群聊的聊天记录".
    if (toIntOr(conversation.value(QStringLiteral("type"))) == 1) {
        name = firstNonEmptyText(conversation, "groupName", "name");
        if (name.isEmpty()) name = QStringLiteral("群聊");
    } else {
        name = firstNonEmptyText(conversation, "peerUserName", "name");
        if (name.isEmpty()) name = QStringLiteral("聊天记录");
    }
    return name + QStringLiteral("的聊天记录");
}

// A senderName wins even for one's own message; "我" is used only when the name is missing. The
// result is stored in the record as plain text, so its readers see the same word.
QString mergedSenderName(const QVariantMap& message, const QVariantMap& conversation) {
    const QString name = textOrEmpty(message.value(QStringLiteral("senderName")));
    if (!name.isEmpty()) return name;
    if (isTrue(message.value(QStringLiteral("isMe")))) return QStringLiteral("我");
    const QString peer = textOrEmpty(conversation.value(QStringLiteral("peerUserName")));
    return peer.isEmpty() ? QStringLiteral("对方") : peer;
}

QString mergedSummaryLine(const QVariantMap& message, const QVariantMap& conversation) {
    const int type = contentTypeOfMessage(message);
    QString text = mediaLabel(type);
    // Stickers have no media label, so they are handled before the raw-text fallback, which would
    // otherwise show their encoded content.
    if (type == T::sticker) {
        text = stickerPreviewText(contentOfMessage(message));
    } else if (text.isEmpty()) {
        text = textOfMessage(message);
    }
    // The cut comes before the sender is put in front, so a long name neither shortens the text
    // nor is shortened itself.
    if (text.size() > kSummaryCut) text = text.left(kSummaryCut) + QStringLiteral("...");
    return mergedSenderName(message, conversation) + QStringLiteral(": ") + text;
}

// The original type is not kept: since each entry says it is text, recordRow later shows the label
// through its default branch. A forwarded picture is thus the words "[图片]", without url or media
// index.
QVariantMap mergedForwardEntry(const QVariantMap& message, const QVariantMap& conversation) {
    const int type = contentTypeOfMessage(message);
    QString content;
    if (type == T::text) {
        content = textOfMessage(message);
    } else if (!mediaLabel(type).isEmpty()) {
        content = mediaLabel(type);
    } else if (type == T::sticker) {
        content = stickerPreviewText(contentOfMessage(message));
    } else if (type == T::mergedHistory) {
        content = QStringLiteral("[合并转发]");
    } else {
        content = QStringLiteral("[未知消息]");
    }
    // Seconds are raised to milliseconds before writing: 1700000000 is stored as 1700000000000. A
    // missing or non-positive time becomes a JSON null, not 0, and the key stays in the entry.
    const qint64 at = mergedTimeMs(message.value(QStringLiteral("createdAt")));
    return {{QStringLiteral("senderId"), toStringOrEmpty(message.value(QStringLiteral("senderId")))},
            {QStringLiteral("senderName"), mergedSenderName(message, conversation)},
            {QStringLiteral("contentType"), T::text},
            {QStringLiteral("content"), content},
            {QStringLiteral("createdAt"), at > 0 ? QVariant(at) : QVariant::fromValue(nullptr)}};
}

// Does no filtering or sorting; the caller runs isForwardableMessage and selectedMessagesInOrder
// first. An empty selection still gives a record, with a title and two empty arrays.
QString buildMergedRecord(const QVariantList& messages, const QVariantMap& conversation) {
    QJsonArray summary;
    QJsonArray entries;
    for (const QVariant& v : messages) {
        const QVariantMap m = v.toMap();
        // Only the summary stops at three; the entries below take all messages.
        if (summary.size() < 3) summary.append(mergedSummaryLine(m, conversation));
        entries.append(QJsonObject::fromVariantMap(mergedForwardEntry(m, conversation)));
    }
    const QJsonObject record{{QStringLiteral("title"), mergedRecordTitle(conversation)},
                             {QStringLiteral("summary"), summary},
                             {QStringLiteral("messages"), entries}};
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// 0 stands for "no time", so zero and negative values fall together with absent ones. The
// multiplication cannot overflow, as only values below 10^11 reach it. Applying the function to
// its own result changes nothing for times from 1973 on.
qint64 mergedTimeMs(const QVariant& createdAt) {
    if (!createdAt.isValid() || createdAt.isNull()) return 0;
    const qint64 value = toIntOr(createdAt);
    if (value <= 0) return 0;
    return value >= kMillisecondsFrom ? value : value * 1000;
}

// Content that does not decode goes on as an empty map, so the same code yields the default title
// and empty lists, with no error path for callers to handle.
MergedRecord readMergedRecord(const QString& content) {
    const QVariantMap map = decodeContentMap(content).value_or(QVariantMap());
    MergedRecord record;
    record.title = textOrEmpty(map.value(QStringLiteral("title")));
    if (record.title.isEmpty()) record.title = QStringLiteral("聊天记录");
    for (const QVariant& line : map.value(QStringLiteral("summary")).toList()) {
        // The limit counts the lines kept, not those read: an item that is not a text is skipped
        // without using up one of the three places.
        if (record.summary.size() == 3) break;
        if (line.typeId() == QMetaType::QString) record.summary.append(line.toString());
    }
    for (const QVariant& entry : map.value(QStringLiteral("messages")).toList()) {
        if (entry.typeId() == QMetaType::QVariantMap) record.messages.append(entry);
    }
    return record;
}

// Month and day are not padded, hours and minutes are. The year is not shown, and the same record
// reads differently in another time zone.
QString mergedEntryTimeLabel(const QVariant& createdAt) {
    const qint64 ms = mergedTimeMs(createdAt);
    if (ms <= 0) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    return QStringLiteral("%1/%2 %3")
        .arg(at.date().month())
        .arg(at.date().day())
        .arg(at.toString(QStringLiteral("HH:mm")));
}

// Steps are powers of 1024: 1023 gives "1023 B", 1536 gives "1.5 KB". The unit is chosen before
// rounding, so 1048575 shows as "1024.0 KB". The last line is what remains between the KB and GB
// tests.
QString formatBytes(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576) return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    if (bytes >= 1073741824) return QString::number(double(bytes) / 1073741824, 'f', 1) + QStringLiteral(" GB");
    return QString::number(double(bytes) / 1048576, 'f', 1) + QStringLiteral(" MB");
}

// An entry listed twice gives two items. The url test here must stay the same as in pictureRow and
// videoRow, or their rows would look for items that are not in the list.
QVariantList chatRecordMediaItems(const QVariantList& entries) {
    QVariantList items;
    for (const QVariant& v : entries) {
        const QVariantMap entry = v.toMap();
        const int type = int(toIntOr(entry.value(QStringLiteral("contentType"))));
        if (type != T::picture && type != T::video) continue;
        const auto content = decodeContentMap(textOrEmpty(entry.value(QStringLiteral("content"))));
        if (!content) continue;
        const QString url = recordWebUrl(content->value(QStringLiteral("url")));
        if (url.isEmpty()) continue;
        // The descriptor is passed on only when it is a map; anything else becomes an invalid
        // value. Its ext and mime fill in when the content itself has none. An item's messageId is
        // its url, which serves as its identity in the viewer.
        const QVariant encrypted = content->value(QStringLiteral("encrypted"));
        const QVariantMap descriptor = encrypted.typeId() == QMetaType::QVariantMap ? encrypted.toMap() : QVariantMap();
        QString thumbnail = recordWebUrl(content->value(QStringLiteral("thumbnailUrl")));
        if (thumbnail.isEmpty()) thumbnail = recordWebUrl(content->value(QStringLiteral("thumbnail")));
        QString ext = textOrEmpty(content->value(QStringLiteral("ext")));
        if (ext.isEmpty()) ext = textOrEmpty(descriptor.value(QStringLiteral("ext")));
        QString mime = textOrEmpty(content->value(QStringLiteral("mime")));
        if (mime.isEmpty()) mime = textOrEmpty(descriptor.value(QStringLiteral("mime")));
        // thumbnailUrl is the key the media viewer reads.
        items.append(QVariantMap{
            {QStringLiteral("url"), url},
            {QStringLiteral("isVideo"), type == T::video},
            {QStringLiteral("messageId"), url},
            {QStringLiteral("thumbnail"), thumbnail},
            {QStringLiteral("thumbnailUrl"), thumbnail},
            {QStringLiteral("ext"), ext},
            {QStringLiteral("mime"), mime},
            {QStringLiteral("encrypted"), encrypted.typeId() == QMetaType::QVariantMap ? encrypted : QVariant()}});
    }
    return items;
}

namespace {

// What one row is made from.
struct RecordEntry {
    // The entry's own contentType, which selects the row builder.
    int type = 0;
    // The content as it stands in the record; the sticker helpers and the default row need it
    // undecoded.
    QString text;
    // The same content decoded, or an empty map when it is not a JSON object, so the builders can
    // look up keys without a check.
    QVariantMap content;
    // A reference to the list that chatRecordRows holds for its whole loop; a RecordEntry must not
    // outlive that list.
    const QVariantList& media;
};

QVariantMap pictureRow(QVariantMap r, const RecordEntry& e) {
    const QString url = recordWebUrl(e.content.value(QStringLiteral("url")));
    if (url.isEmpty()) {
        r = line(r, QStringLiteral("[图片]"));
    } else {
        r.insert(QStringLiteral("kind"), QStringLiteral("image"));
        r.insert(QStringLiteral("url"), url);
        r.insert(QStringLiteral("tappable"), true);
        // The media list was built from the same entries, so the url is found there; the max only
        // keeps the index from going negative.
        r.insert(QStringLiteral("mediaIndex"), std::max(0, recordMediaIndexOf(e.media, url, false)));
    }
    return r;
}

QVariantMap videoRow(QVariantMap r, const RecordEntry& e) {
    const QString url = recordWebUrl(e.content.value(QStringLiteral("url")));
    if (url.isEmpty()) {
        r = line(r, QStringLiteral("[视频]"));
    } else {
        r.insert(QStringLiteral("kind"), QStringLiteral("video"));
        r.insert(QStringLiteral("url"), url);
        // Same keys and same order as in chatRecordMediaItems, so the row's poster and the
        // viewer's agree. It may be empty, and the video can still be opened.
        QString thumbnail = recordWebUrl(e.content.value(QStringLiteral("thumbnailUrl")));
        if (thumbnail.isEmpty()) thumbnail = recordWebUrl(e.content.value(QStringLiteral("thumbnail")));
        r.insert(QStringLiteral("thumbnail"), thumbnail);
        r.insert(QStringLiteral("tappable"), true);
        r.insert(QStringLiteral("mediaIndex"), std::max(0, recordMediaIndexOf(e.media, url, true)));
    }
    return r;
}

QVariantMap fileRow(QVariantMap r, const RecordEntry& e) {
    const QString name = textOrEmpty(e.content.value(QStringLiteral("name")));
    // The name decides, not the url: a file without a name is a label line even if it has an
    // address.
    if (name.isEmpty()) {
        return line(r, QStringLiteral("[文件]"));
    }
    const qint64 size = toIntOr(e.content.value(QStringLiteral("size")));
    const QString url = recordWebUrl(e.content.value(QStringLiteral("url")));
    r.insert(QStringLiteral("kind"), QStringLiteral("file"));
    r.insert(QStringLiteral("name"), name);
    r.insert(QStringLiteral("url"), url);
    // A negative size is stored as 0, and sizes of 0 or less get no text. 1536 gives size 1536 and
    // "1.5 KB".
    r.insert(QStringLiteral("size"), std::max<qint64>(0, size));
    r.insert(QStringLiteral("sizeText"), size > 0 ? formatBytes(size) : QString());
    r.insert(QStringLiteral("tappable"), !url.isEmpty());
    return r;
}

QVariantMap stickerRow(QVariantMap r, const RecordEntry& e) {
    const QString url = textOrEmpty(e.content.value(QStringLiteral("url")));
    // Dice are tested before the url, so they show their label even when the content also names a
    // picture.
    if (isDiceContent(e.text)) {
        r = line(r, QStringLiteral("[骰子]"));
    } else if (!url.isEmpty()) {
        r.insert(QStringLiteral("kind"), QStringLiteral("sticker"));
        r.insert(QStringLiteral("url"), url);
        r.insert(QStringLiteral("text"), stickerPreviewText(e.text));  // when the picture fails
    } else {
        r = line(r, stickerPreviewText(e.text));
    }
    return r;
}

QVariantMap transferRow(QVariantMap r, const RecordEntry& e) {
    // Read with asText because an amount may be a number in the JSON. Amount 50 and receiver "A"
    // give "[转账] 50 积分 → A"; without an amount the receiver is left out as well.
    const QString amount = asText(e.content.value(QStringLiteral("amount")));
    const QString receiver = asText(e.content.value(QStringLiteral("receiverName")));
    QString t = QStringLiteral("[转账]");
    if (!amount.isEmpty()) {
        t += QStringLiteral(" ") + amount + QStringLiteral(" 积分");
        if (!receiver.isEmpty()) t += QStringLiteral(" → ") + receiver;
    }
    return line(r, t);
}

QVariantMap redPacketRow(QVariantMap r, const RecordEntry& e) {
    const QString greeting = asText(e.content.value(QStringLiteral("greeting")));
    return line(r, greeting.isEmpty() ? QStringLiteral("[红包]") : QStringLiteral("[红包] ") + greeting);
}

QVariantMap walletNoticeRow(QVariantMap r, const RecordEntry& e) {
    const QString title = asText(e.content.value(QStringLiteral("title")));
    const QString detail = asText(e.content.value(QStringLiteral("detail")));
    QString t = QStringLiteral("[通知]");
    // The detail only follows a title; alone it is not shown.
    if (!title.isEmpty()) {
        t += QStringLiteral(" ") + title;
        if (!detail.isEmpty()) t += QStringLiteral(": ") + detail;
    }
    return line(r, t);
}

QVariantMap cardRow(QVariantMap r, const RecordEntry& e) {
    const bool group = e.type == T::groupCard;
    const QString name = asText(e.content.value(QStringLiteral("name")));
    QString t = group ? QStringLiteral("[群聊名片]") : QStringLiteral("[个人名片]");
    if (!name.isEmpty()) t += QStringLiteral(" ") + name;
    r = line(r, t);
    // The whole decoded content goes along for whoever handles the tap. The row is tappable even
    // when the card has no name to show.
    r.insert(QStringLiteral("card"), e.content);
    r.insert(QStringLiteral("isGroupCard"), group);
    r.insert(QStringLiteral("tappable"), true);
    return r;
}

QVariantMap meetingRow(QVariantMap r, const RecordEntry& e) {
    const QString title = asText(e.content.value(QStringLiteral("title")));
    const QVariant status = e.content.value(QStringLiteral("status"));
    // A card without a "status" key counts as running. Once the key is there, only the exact text
    // "active" does; null or any other value reads as ended.
    const bool active = !e.content.contains(QStringLiteral("status")) || asText(status) == u"active";
    const QString state = active ? QStringLiteral("会议中") : QStringLiteral("会议已结束");
    return line(r, QStringLiteral("[") + state + QStringLiteral("]") +
                       (title.isEmpty() ? QString() : QStringLiteral(" ") + title));
}

// Picks the builder by the entry's type. Types without a case, plain text among them, keep kind
// "text" and show their content undecoded, so a new content type needs its own case here to get a
// label.
QVariantMap recordRow(const QVariantMap& entry, const QVariantList& media) {
    const QString text = textOrEmpty(entry.value(QStringLiteral("content")));
    const RecordEntry e{int(toIntOr(entry.value(QStringLiteral("contentType")))), text,
                        decodeContentMap(text).value_or(QVariantMap()), media};
    QVariantMap r = row(entry, QStringLiteral("text"));
    switch (e.type) {
        case T::picture:
            return pictureRow(std::move(r), e);
        case T::voice:
            // A voice entry is only named; its content is not used.
            return line(r, QStringLiteral("[语音消息]"));
        case T::video:
            return videoRow(std::move(r), e);
        case T::file:
            return fileRow(std::move(r), e);
        case T::sticker:
            return stickerRow(std::move(r), e);
        case T::pointsTransfer:
            return transferRow(std::move(r), e);
        case T::redPacket:
            return redPacketRow(std::move(r), e);
        case T::walletNotice:
            return walletNoticeRow(std::move(r), e);
        case T::personalCard:
        case T::groupCard:
            return cardRow(std::move(r), e);
        case T::meetingCard:
            return meetingRow(std::move(r), e);
        default:
            r.insert(QStringLiteral("text"), text);
            return r;
    }
}

}  // namespace

QVariantList chatRecordRows(const QVariantList& entries) {
    // Built once, ahead of the rows, since each picture or video row searches it for its position.
    const QVariantList media = chatRecordMediaItems(entries);
    QVariantList rows;
    for (const QVariant& v : entries) {
        // Nothing is skipped, not even an entry that is no map, so row i belongs to entry i.
        rows.append(recordRow(v.toMap(), media));
    }
    return rows;
}

}  // namespace qv
