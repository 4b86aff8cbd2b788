/*
 * Decides how a message is shown: its one-line preview, its text when quoted or recalled, the
 * status of a call and the kind of bubble. The content is a string that holds JSON for many types,
 * and decodeContentMap is the common way in. Content that does not decode or has fields of the
 * wrong type leads to a general label, the raw text or a text bubble, not to an error. Previews,
 * quotes and bubbles each have their own switch over the content type, so a new type has to be
 * considered in all three. Nothing is kept between calls; what is known about ended meetings comes
 * in through MeetingStates.
 */
#include "im/content/content_types.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <limits>

#include "core/sdk/html_text.h"
#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

// Looks at the stored type and converts nothing, so the number 5 is not text although QVariant
// could turn it into a string.
bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// Doubles are left out: a file size of 1.5 fails this test but passes isNumber.
bool isWholeNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

bool isNumber(const QVariant& v) { return isWholeNumber(v) || v.typeId() == QMetaType::Double; }

// "JSON" for the previews: begins with "{" and decodes to an object.
std::optional<QVariantMap> previewJson(const QString& content) {
    // Plain text is turned away without being parsed. Leading white space also makes content plain
    // text here, while chooseMessageBubble decodes such content.
    if (!content.startsWith(u'{')) {
        return std::nullopt;
    }
    return decodeContentMap(content);
}

// A string field: missing gives "", another type is a decode failure.
std::optional<QString> stringField(const QVariantMap& map, const char* key) {
    const auto it = map.constFind(QLatin1String(key));
    // A JSON null counts as missing.
    if (it == map.constEnd() || it->isNull()) {
        return QString();
    }
    if (!isText(*it)) {
        return std::nullopt;
    }
    return it->toString();
}

// A callType of 1 means video; every other result of the reader is shown as a voice call.
QString callPreview(const QVariantMap& map) {
    return toIntOr(map.value(QStringLiteral("callType"))) == 1 ? QStringLiteral("[视频通话]")
                                                               : QStringLiteral("[语音通话]");
}

// The amount decides: without it the receiver is not shown either. Amount "50" and receiver "A"
// give "[转账] 转账给A 50 积分"; without a receiver it is "[转账] 50 积分".
QString transferPreview(const QVariantMap& map) {
    const QString amount = toStringOrEmpty(map.value(QStringLiteral("amount")));
    const QString receiver = toStringOrEmpty(map.value(QStringLiteral("receiverName")));
    if (amount.isEmpty()) {
        return QStringLiteral("[转账]");
    }
    if (!receiver.isEmpty()) {
        return QStringLiteral("[转账] 转账给") + receiver + u' ' + amount + QStringLiteral(" 积分");
    }
    return QStringLiteral("[转账] ") + amount + QStringLiteral(" 积分");
}

QString redPacketPreview(const QVariantMap& map) {
    const QString greeting = toStringOrEmpty(map.value(QStringLiteral("greeting")));
    return greeting.isEmpty() ? QStringLiteral("[红包]") : QStringLiteral("[红包] ") + greeting;
}

// Empty when title or detail has the wrong type, which leaves the fallback to the caller:
// messagePreviewText uses the bare label, sniffPreview the raw content. Without a title the detail
// is dropped.
std::optional<QString> noticePreview(const QVariantMap& map) {
    const auto title = stringField(map, "title");
    const auto detail = stringField(map, "detail");
    if (!title || !detail) {
        return std::nullopt;
    }
    if (title->isEmpty()) {
        return QStringLiteral("[通知]");
    }
    if (detail->isEmpty()) {
        return QStringLiteral("[通知] ") + *title;
    }
    return QStringLiteral("[通知] ") + *title + QStringLiteral(": ") + *detail;
}

// A field of the wrong type and an empty one are treated alike: the label stands alone, without a
// trailing space.
QString labelled(const QString& label, const std::optional<QString>& value) {
    return value && !value->isEmpty() ? label + u' ' + *value : label;
}

// The card's own status is only half the answer: a card that says "active" still shows as ended
// once meetings knows its id as ended. The reverse does not happen; a card with another status
// stays ended.
QString meetingPreview(const QString& content, MeetingStates& meetings) {
    const auto map = previewJson(content);
    if (!map) {
        return QStringLiteral("[会议]");
    }
    const auto title = stringField(*map, "title");
    const auto meetingId = stringField(*map, "meetingId");
    // A card without a status counts as running here, whereas meetingQuoteText takes a missing
    // status as ended.
    std::optional<QString> status = QStringLiteral("active");
    if (map->contains(QStringLiteral("status")) && !map->value(QStringLiteral("status")).isNull()) {
        status = stringField(*map, "status");
    }
    if (!title || !meetingId || !status) {
        return QStringLiteral("[会议]");
    }
    // isEnded is asked only for an active card with an id. Without an id the card's status decides
    // alone.
    const bool running = *status == QLatin1String("active") && (meetingId->isEmpty() || !meetings.isEnded(*meetingId));
    const QString state = running ? QStringLiteral("会议中") : QStringLiteral("会议已结束");
    return title->isEmpty() ? u'[' + state + u']' : u'[' + state + QStringLiteral("] ") + *title;
}

// Guesses the kind from the keys present, for types that messagePreviewText does not list. The
// first match wins, so the order matters: an object with both "url" and "redPacketId" is shown as
// a picture. An object that matches nothing is returned as its raw JSON.
QString sniffPreview(const QString& content) {
    const auto json = previewJson(content);
    if (!json) {
        return content;
    }
    const QVariantMap& map = *json;
    if (map.contains(QStringLiteral("callType"))) {
        return callPreview(map);
    }
    if (map.contains(QStringLiteral("title")) && map.contains(QStringLiteral("messages"))) {
        return labelled(QStringLiteral("[聊天记录]"), toStringOrEmpty(map.value(QStringLiteral("title"))));
    }
    if (map.contains(QStringLiteral("url"))) {
        // A url with a name is a file, a url alone a picture.
        if (map.contains(QStringLiteral("name"))) {
            return QStringLiteral("[文件] ") + toStringOrEmpty(map.value(QStringLiteral("name")));
        }
        return QStringLiteral("[图片]");
    }
    if (map.contains(QStringLiteral("redPacketId"))) {
        return redPacketPreview(map);
    }
    // Either key is enough, so a transfer without its id is still recognised.
    if (map.contains(QStringLiteral("transferId")) || map.contains(QStringLiteral("receiverName"))) {
        return transferPreview(map);
    }
    if (map.contains(QStringLiteral("notifType"))) {
        return noticePreview(map).value_or(content);
    }
    return content;
}

// The short form for quotes, without a title. Anything unclear, such as broken JSON, a missing
// status or a field of the wrong type, reads as ended.
QString meetingQuoteText(const QString& content, MeetingStates& meetings) {
    const auto map = decodeContentMap(content);
    if (!map) {
        return QStringLiteral("[会议已结束]");
    }
    QString status = QStringLiteral("ended");
    QString meetingId;
    const QVariant s = map->value(QStringLiteral("status"));
    const QVariant m = map->value(QStringLiteral("meetingId"));
    // Types are checked before the conversions below, because toString would accept a number as a
    // status or an id.
    if ((!s.isNull() && !isText(s)) || (!m.isNull() && !isText(m))) {
        return QStringLiteral("[会议已结束]");
    }
    if (!s.isNull()) status = s.toString();
    if (!m.isNull()) meetingId = m.toString();
    const bool running = status == QLatin1String("active") && (meetingId.isEmpty() || !meetings.isEnded(meetingId));
    return running ? QStringLiteral("[会议中]") : QStringLiteral("[会议已结束]");
}

// Pads but never cuts: 5 becomes "05" and 125 stays "125".
QString twoDigits(qint64 n) { return QString::number(n).rightJustified(2, u'0'); }

}  // namespace

// Empty for an empty string, broken JSON and JSON whose top level is not an object, such as an
// array. "{}" gives an empty map, so callers still have to check each key they need.
std::optional<QVariantMap> decodeContentMap(const QString& content) {
    if (content.isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object().toVariantMap();
}

// Missing and empty content give the "no messages" text before the type is looked at, so even a
// picture without content reads that way. Types with JSON content fall back to their bare label
// when it does not decode.
QString messagePreviewText(const std::optional<QString>& content, int contentType, MeetingStates& meetings) {
    if (!content || content->isEmpty()) {
        return QStringLiteral("暂无消息");
    }
    const QString& c = *content;
    namespace T = MessageContentType;
    switch (contentType) {
        case T::picture:
            return QStringLiteral("[图片]");
        case T::voice:
            return QStringLiteral("[语音]");
        case T::video:
            return QStringLiteral("[视频]");
        case T::systemNotice:
            return QStringLiteral("[系统通知]");
        case T::file: {
            const auto map = previewJson(c);
            if (map && map->contains(QStringLiteral("name"))) {
                return QStringLiteral("[文件] ") + toStringOrEmpty(map->value(QStringLiteral("name")));
            }
            return QStringLiteral("[文件]");
        }
        case T::callRecord: {
            const auto map = previewJson(c);
            return map ? callPreview(*map) : QStringLiteral("[通话]");
        }
        case T::sticker:
            return stickerPreviewText(c);
        case T::pointsTransfer: {
            const auto map = previewJson(c);
            return map ? transferPreview(*map) : QStringLiteral("[转账]");
        }
        case T::redPacket: {
            const auto map = previewJson(c);
            return map ? redPacketPreview(*map) : QStringLiteral("[红包]");
        }
        case T::walletNotice: {
            const auto map = previewJson(c);
            // Two failures meet here: content that is not an object, and a title or detail of the
            // wrong type.
            return (map ? noticePreview(*map) : std::nullopt).value_or(QStringLiteral("[通知]"));
        }
        case T::personalCard:
        case T::groupCard: {
            const QString label =
                contentType == T::personalCard ? QStringLiteral("[个人名片]") : QStringLiteral("[群聊名片]");
            const auto map = previewJson(c);
            return map ? labelled(label, stringField(*map, "name")) : label;
        }
        case T::mergedHistory: {
            const auto map = previewJson(c);
            return map ? labelled(QStringLiteral("[聊天记录]"), stringField(*map, "title"))
                       : QStringLiteral("[聊天记录]");
        }
        case T::meetingCard:
            return meetingPreview(c, meetings);
        case T::markdown:
            // Lengths are UTF-16 units: 50 are shown whole, 51 become the first 50 and three dots.
            return QStringLiteral("[Markdown] ") + (c.size() <= 50 ? c : c.left(50) + QStringLiteral("..."));
        default: {
            // A preview is one line of a tile or a notice: a received text
            // of megabytes would be laid out whole only to be elided.
            constexpr qsizetype kPreviewLimit = 500;
            // The limit applies to the finished preview, so a long file name or title found by
            // sniffPreview is cut as well. Exactly 500 units stay as they are.
            QString preview = sniffPreview(c);
            return preview.size() > kPreviewLimit ? leftWhole(preview, kPreviewLimit) + QStringLiteral("…") : preview;
        }
    }
}

// Needs a valid absolute address: a relative path has no scheme, and an http address without a
// host is refused too.
bool isHttpUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme();  // lower-cased by the parser
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Takes any variant, so a caller can pass a map value unchecked; whatever is not text is no dice.
// A missing "type" compares unequal, so "{}" is none either.
bool isDiceContent(const QVariant& value) {
    if (!isText(value)) {
        return false;
    }
    const auto map = decodeContentMap(value.toString());
    return map && map->value(QStringLiteral("type")) == QStringLiteral("dice");
}

// Content that does not decode counts as an ordinary sticker.
QString stickerPreviewText(const QString& content) {
    return isDiceContent(content) ? QStringLiteral("[骰子]") : QStringLiteral("[表情]");
}

// The order sets the priority: a silent recall hides who did it, then comes the user's own
// message, then the other side. The sender's name appears only in a group and only when there is
// one.
QString messageRecallText(const QVariantMap& message, bool isGroup) {
    if (isTrue(message.value(QStringLiteral("isSilentRecall")))) {
        return QStringLiteral("已无痕撤回");
    }
    if (isTrue(message.value(QStringLiteral("isMe")))) {
        return QStringLiteral("你撤回了一条消息");
    }
    const QString name = toStringOrEmpty(message.value(QStringLiteral("senderName")));
    if (!isGroup || name.isEmpty()) {
        return QStringLiteral("对方撤回了一条消息");
    }
    return u'"' + name + u'"' + QStringLiteral("撤回了一条消息");
}

// An empty result tells replyQuoteText to quote the content itself. Stickers and meeting cards
// have no label here since replyQuoteText handles them first. Some labels differ from the
// previews: merged history is "[合并转发]" here and "[聊天记录]" there.
std::optional<QString> quoteTypeLabel(int contentType) {
    switch (contentType) {
        case MessageContentType::picture:
            return QStringLiteral("[图片]");
        case MessageContentType::voice:
            return QStringLiteral("[语音]");
        case MessageContentType::video:
            return QStringLiteral("[视频]");
        case MessageContentType::file:
            return QStringLiteral("[文件]");
        case MessageContentType::callRecord:
            return QStringLiteral("[通话]");
        case MessageContentType::pointsTransfer:
            return QStringLiteral("[转账]");
        case MessageContentType::redPacket:
            return QStringLiteral("[红包]");
        case MessageContentType::walletNotice:
            return QStringLiteral("[钱包通知]");
        case MessageContentType::personalCard:
        case MessageContentType::groupCard:
            return QStringLiteral("[名片]");
        case MessageContentType::mergedHistory:
            return QStringLiteral("[合并转发]");
        default:
            return std::nullopt;
    }
}

// Stickers and meetings come first because their text depends on the content, not just on the
// type. Types without a label, markdown among them, are quoted with their full content.
QString replyQuoteText(const QVariantMap& replyTo, MeetingStates& meetings) {
    const QString content = toStringOrEmpty(replyTo.value(QStringLiteral("content")));
    const int type = int(toIntOr(replyTo.value(QStringLiteral("contentType"))));
    if (type == MessageContentType::sticker) {
        return stickerPreviewText(content);
    }
    if (type == MessageContentType::meetingCard) {
        return meetingQuoteText(content, meetings);
    }
    return quoteTypeLabel(type).value_or(content);
}

// Falls back to the sender's id, so the result is empty only when both are.
QString replyQuoteName(const QVariantMap& replyTo) {
    const QString name = toStringOrEmpty(replyTo.value(QStringLiteral("senderName")));
    return name.isEmpty() ? toStringOrEmpty(replyTo.value(QStringLiteral("senderId"))) : name;
}

// Missing and null fields are accepted, but one field of the wrong type rejects the whole record:
// a duration of "60" as text gives no record.
std::optional<CallRecord> parseCallRecord(const QString& content) {
    const auto map = decodeContentMap(content);
    if (!map) {
        return std::nullopt;
    }
    const QVariant type = map->value(QStringLiteral("callType"));
    const QVariant duration = map->value(QStringLiteral("duration"));
    const QVariant reason = map->value(QStringLiteral("reason"));
    if ((!type.isNull() && !isNumber(type)) || (!duration.isNull() && !isNumber(duration)) ||
        (!reason.isNull() && !isText(reason))) {
        return std::nullopt;
    }
    CallRecord record;
    // Reduced to 0 or 1, so users of the record meet no other value.
    record.callType = toIntOr(type) == 1 ? 1 : 0;
    record.duration = toIntOr(duration);
    record.reason = reason.toString();
    return record;
}

// isMe turns the wording round: for "rejected" the sender reads that the other side declined, for
// "cancelled" that the call was cancelled by themselves. The other reasons read the same on both
// sides. An unknown or empty reason gives the general "call ended" text.
QString callRecordStatusText(const CallRecord& record, bool isMe) {
    const QString& r = record.reason;
    // A completed call of zero length skips the time and ends at the general text. 125 seconds
    // give 02:05; there is no hour part, so 7500 seconds give 125:00.
    if (r == QLatin1String("completed") && record.duration > 0) {
        return QStringLiteral("通话时长 ") + twoDigits(record.duration / 60) + u':' + twoDigits(record.duration % 60);
    }
    if (r == QLatin1String("rejected")) return isMe ? QStringLiteral("对方已拒绝") : QStringLiteral("已拒绝");
    if (r == QLatin1String("cancelled")) return isMe ? QStringLiteral("已取消") : QStringLiteral("对方已取消");
    if (r == QLatin1String("busy")) return QStringLiteral("对方忙线中");
    if (r == QLatin1String("timeout")) return QStringLiteral("未接听");
    if (r == QLatin1String("target_offline")) return QStringLiteral("对方不在线");
    return QStringLiteral("通话结束");
}

// A missing value or one outside 1 to 6 shows face 1, so the result always fits a die.
int diceFaceValue(const std::optional<qint64>& value) {
    return value && *value >= 1 && *value <= 6 ? static_cast<int>(*value) : 1;
}

// Messages may carry their body under "content" or "text". This one prefers "content",
// textOfMessage prefers "text", and each falls back to the other key when its first is empty.
QString contentOfMessage(const QVariantMap& message) {
    const QString content = toStringOrEmpty(message.value(QStringLiteral("content")));
    return content.isEmpty() ? toStringOrEmpty(message.value(QStringLiteral("text"))) : content;
}

QString textOfMessage(const QVariantMap& message) {
    const QString text = toStringOrEmpty(message.value(QStringLiteral("text")));
    return text.isEmpty() ? toStringOrEmpty(message.value(QStringLiteral("content"))) : text;
}

// The range is checked before the cast: 4294967297 would otherwise usually wrap to 1 and pass for
// another type.
int contentTypeOfMessage(const QVariantMap& message) {
    const qint64 type = toIntOr(message.value(QStringLiteral("contentType")));
    return type < 0 || type > std::numeric_limits<int>::max() ? -1 : static_cast<int>(type);
}

// Only a real bool counts; the number 1 and the text "true" do not.
bool isTrue(const QVariant& value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

// The two keys are read differently: "isRecalled" must be a bool, while "is_recalled" may also be
// a number, where anything but 0 means recalled.
bool isRecalledMessage(const QVariantMap& message) {
    const QVariant snake = message.value(QStringLiteral("is_recalled"));
    return isTrue(message.value(QStringLiteral("isRecalled"))) || isTrue(snake) || toIntOr(snake) != 0;
}

// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// kind is added. The last return serves values outside the enum's names.
QString bubbleKindName(BubbleKind kind) {
    switch (kind) {
        case BubbleKind::text:
            return QStringLiteral("text");
        case BubbleKind::replyQuote:
            return QStringLiteral("replyQuote");
        case BubbleKind::markdown:
            return QStringLiteral("markdown");
        case BubbleKind::image:
            return QStringLiteral("image");
        case BubbleKind::voice:
            return QStringLiteral("voice");
        case BubbleKind::video:
            return QStringLiteral("video");
        case BubbleKind::file:
            return QStringLiteral("file");
        case BubbleKind::callRecord:
            return QStringLiteral("callRecord");
        case BubbleKind::dice:
            return QStringLiteral("dice");
        case BubbleKind::sticker:
            return QStringLiteral("sticker");
        case BubbleKind::transfer:
            return QStringLiteral("transfer");
        case BubbleKind::redPacket:
            return QStringLiteral("redPacket");
        case BubbleKind::walletNotice:
            return QStringLiteral("walletNotice");
        case BubbleKind::card:
            return QStringLiteral("card");
        case BubbleKind::mergedHistory:
            return QStringLiteral("mergedHistory");
        case BubbleKind::meeting:
            return QStringLiteral("meeting");
    }
    return QStringLiteral("text");
}

// A case returns once the content has what its bubble needs; otherwise it breaks out to the end,
// where the message becomes a text or a quote bubble. So a picture whose content has no text under
// "url" is shown as text.
BubbleChoice chooseMessageBubble(const QVariantMap& message) {
    BubbleChoice choice;
    const int type = contentTypeOfMessage(message);
    const QString content = contentOfMessage(message);
    // Returns a copy of choice as it is at that moment, so url, name, size and diceValue have to
    // be set before the call.
    auto simple = [&](BubbleKind kind) {
        choice.kind = kind;
        return choice;
    };
    switch (type) {
        case MessageContentType::picture:
        case MessageContentType::video: {
            const auto map = decodeContentMap(content);
            if (map && isText(map->value(QStringLiteral("url")))) {
                choice.url = map->value(QStringLiteral("url")).toString();
                return simple(type == MessageContentType::picture ? BubbleKind::image : BubbleKind::video);
            }
            break;
        }
        case MessageContentType::voice:
            return simple(BubbleKind::voice);
        case MessageContentType::file: {
            const auto map = decodeContentMap(content);
            if (!map) break;
            const QVariant url = map->value(QStringLiteral("url"));
            const QVariant name = map->value(QStringLiteral("name"));
            const QVariant size = map->value(QStringLiteral("size"));
            // The size may be missing, which gives 0, but a fraction or a text makes the message
            // fall back to a text bubble.
            if (isText(url) && isText(name) && (size.isNull() || isWholeNumber(size))) {
                choice.url = url.toString();
                choice.name = name.toString();
                choice.size = size.isNull() ? 0 : toIntOr(size);
                return simple(BubbleKind::file);
            }
            break;
        }
        case MessageContentType::callRecord:
            return simple(BubbleKind::callRecord);
        case MessageContentType::sticker: {
            const auto map = decodeContentMap(content);
            if (!map) break;
            // Tested before the url, so a dice that also carries a url stays a dice.
            if (map->value(QStringLiteral("type")) == QStringLiteral("dice")) {
                const QVariant value = map->value(QStringLiteral("value"));
                if (isNumber(value)) {
                    // The lowest qint64 stands for "could not be read", since 0 would look like a
                    // real value. diceValue then stays empty, and diceFaceValue turns that into
                    // face 1.
                    const qint64 none = std::numeric_limits<qint64>::min();
                    const qint64 v = toIntOr(value, none);
                    if (v != none) choice.diceValue = v;
                }
                return simple(BubbleKind::dice);
            }
            if (isText(map->value(QStringLiteral("url")))) {
                choice.url = map->value(QStringLiteral("url")).toString();
                return simple(BubbleKind::sticker);
            }
            break;
        }
        case MessageContentType::pointsTransfer:
            return simple(BubbleKind::transfer);
        case MessageContentType::redPacket:
            return simple(BubbleKind::redPacket);
        case MessageContentType::walletNotice:
            return simple(BubbleKind::walletNotice);
        case MessageContentType::personalCard:
        case MessageContentType::groupCard:
            return simple(BubbleKind::card);
        case MessageContentType::mergedHistory:
            return simple(BubbleKind::mergedHistory);
        case MessageContentType::meetingCard:
            return simple(BubbleKind::meeting);
        case MessageContentType::markdown:
            return simple(BubbleKind::markdown);
        default:
            break;
    }
    // The breaks above happen before any field is set; the reset keeps a text bubble free of
    // leftovers should a case change.
    choice = BubbleChoice{};
    const QVariant replyTo = message.value(QStringLiteral("replyTo"));
    // A reply is looked at only here, so a picture or markdown message that answers another keeps
    // its own kind. A replyTo that is not a map counts as none.
    choice.kind = replyTo.typeId() == QMetaType::QVariantMap ? BubbleKind::replyQuote : BubbleKind::text;
    return choice;
}

// Never fails: empty, broken and non-object content all give an empty map, so each key has to be
// read as possibly missing.
QVariantMap parseCardContent(const QVariantMap& message) {
    QString content = contentOfMessage(message);
    if (content.isEmpty()) content = QStringLiteral("{}");
    return decodeContentMap(content).value_or(QVariantMap{});
}

// The first item with the id wins. No match also gives 0, the same as a hit on the first item, and
// so does an empty list, so the caller must check that the list has items before using the index.
int mediaIndexOf(const QVariantList& mediaItems, const QString& messageId) {
    for (int i = 0; i < mediaItems.size(); ++i) {
        if (toStringOrEmpty(mediaItems.at(i).toMap().value(QStringLiteral("messageId"))) == messageId) {
            return i;
        }
    }
    return 0;
}

}  // namespace qv
