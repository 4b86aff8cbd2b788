/*
 * Turns a message's type and raw content into one line of text. Listed types get a fixed tag or
 * one built from fields of the content's JSON; text and unlisted types are judged by the JSON keys
 * they carry and otherwise shown as they are. Meeting cards are handled a level above, since they
 * also need the meeting states. The highlight check reads the finished preview, so its prefixes
 * must stay equal to the tags produced here.
 */
#include "ui/shell/notification_preview.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "im/content/content_types.h"

namespace qv::ui {
namespace {

// The content as a JSON object, when it starts with "{" and decodes to one.
std::optional<QJsonObject> previewObject(const QString& content) {
    // Ordinary text is settled by its first character without being parsed; a space before the
    // brace is enough to make it ordinary text.
    if (!content.startsWith(QLatin1Char('{'))) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    // A failed parse gives a null document, so broken JSON such as "{hi" ends here as well.
    if (!doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

// A missing key and a value of another type both give an empty string, which callers treat as
// absent: a name of 5 is not converted to "5".
QString previewString(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Only a numeric 1 means a video call. A missing callType, the string "1" or another number such
// as 2 gives the voice tag.
QString callText(const QJsonObject& object) {
    const QJsonValue type = object.value(QStringLiteral("callType"));
    return type.isDouble() && static_cast<qint64>(type.toDouble()) == 1 ? QStringLiteral("[视频通话]")
                                                                        : QStringLiteral("[语音通话]");
}

// The detail is shown only behind a title: title "A" with detail "B" gives "[通知] A: B", while "B"
// alone gives just the tag.
QString noticeText(const QJsonObject& object) {
    const QString title = previewString(object, "title");
    const QString detail = previewString(object, "detail");
    if (title.isEmpty()) {
        return QStringLiteral("[通知]");
    }
    if (detail.isEmpty()) {
        return QStringLiteral("[通知] ") + title;
    }
    return QStringLiteral("[通知] ") + title + QStringLiteral(": ") + detail;
}

// "[tag] value" when the object has a non-empty value under key, else "[tag]".
QString cardText(const QString& content, const QString& tag, const char* key) {
    const auto object = previewObject(content);
    const QString value = object ? previewString(*object, key) : QString();
    return value.isEmpty() ? tag : tag + QLatin1Char(' ') + value;
}

// The first matching key wins, so the order of the tests matters: an object with both callType and
// url reads as a call. A url counts as a file when a name key is present and as a picture
// otherwise. An object with none of these keys falls through and is shown as raw text.
QString sniffedText(const QString& content) {
    if (const auto object = previewObject(content)) {
        if (object->contains(QStringLiteral("callType"))) return callText(*object);
        if (object->contains(QStringLiteral("url"))) {
            return object->contains(QStringLiteral("name")) ? QStringLiteral("[文件] ") + previewString(*object, "name")
                                                            : QStringLiteral("[图片]");
        }
        if (object->contains(QStringLiteral("redPacketId"))) return QStringLiteral("[红包]");
        if (object->contains(QStringLiteral("transferId"))) return QStringLiteral("[转账]");
        if (object->contains(QStringLiteral("receiverName"))) return QStringLiteral("[转账]");
        if (object->contains(QStringLiteral("notifType"))) return noticeText(*object);
    }
    // The size counts UTF-16 units, so an emoji outside the basic plane takes two. Fifty units
    // stay whole; fifty-one become the first fifty plus three dots.
    return content.size() <= 50 ? content : content.left(50) + QStringLiteral("...");
}

}  // namespace

QString notificationContentText(int contentType, const QString& content) {
    switch (contentType) {
        case MessageContentType::picture:
            return QStringLiteral("[图片]");
        case MessageContentType::voice:
            return QStringLiteral("[语音]");
        case MessageContentType::video:
            return QStringLiteral("[视频]");
        case MessageContentType::file:
            return QStringLiteral("[文件]");
        case MessageContentType::callRecord: {
            const auto object = previewObject(content);
            // Content that is no JSON object leaves the kind of call open, hence the neutral tag;
            // an object without callType still becomes a voice call.
            return object ? callText(*object) : QStringLiteral("[通话]");
        }
        case MessageContentType::systemNotice:
            return QStringLiteral("[系统通知]");
        case MessageContentType::sticker:
            return QStringLiteral("[表情]");
        case MessageContentType::pointsTransfer:
            return QStringLiteral("[转账]");
        case MessageContentType::redPacket:
            return QStringLiteral("[红包]");
        case MessageContentType::walletNotice: {
            const auto object = previewObject(content);
            return object ? noticeText(*object) : QStringLiteral("[通知]");
        }
        case MessageContentType::personalCard:
            return cardText(content, QStringLiteral("[个人名片]"), "name");
        case MessageContentType::groupCard:
            return cardText(content, QStringLiteral("[群聊名片]"), "name");
        case MessageContentType::liveStream:
            return cardText(content, QStringLiteral("[直播]"), "title");
        case MessageContentType::groupRelay:
            return cardText(content, QStringLiteral("[群接龙]"), "title");
        case MessageContentType::groupCheckIn:
            return cardText(content, QStringLiteral("[群签到]"), "title");
        default:
            // Plain text messages also arrive here, having no case of their own.
            return sniffedText(content);
    }
}

QString notificationPreviewText(int contentType, const QString& content, MeetingStates& meetings) {
    if (contentType != MessageContentType::meetingCard) {
        return notificationContentText(contentType, content);
    }
    const auto object = previewObject(content);
    if (!object) {
        return QStringLiteral("[会议]");
    }
    const QString title = previewString(*object, "title");
    const QJsonValue statusValue = object->value(QStringLiteral("status"));
    // A card without a status string counts as active, which leaves the decision to the meeting
    // states.
    const QString status = statusValue.isString() ? statusValue.toString() : QStringLiteral("active");
    const QString meetingId = previewString(*object, "meetingId");
    bool ended = status != QLatin1String("active");
    // The card may be older than the meeting's end, so an "active" card is checked against the
    // known states, provided it has an id. Any other status already means ended and needs no
    // lookup: "active" with an id known as ended gives "[会议已结束]" before the title.
    if (!ended && !meetingId.isEmpty()) {
        ended = meetings.isEnded(meetingId);
    }
    const QString state = ended ? QStringLiteral("会议已结束") : QStringLiteral("会议中");
    return title.isEmpty() ? QLatin1Char('[') + state + QLatin1Char(']')
                           : QLatin1Char('[') + state + QStringLiteral("] ") + title;
}

bool isHighlightedPreview(int contentType, const QString& preview) {
    if (contentType == MessageContentType::pointsTransfer || contentType == MessageContentType::redPacket ||
        contentType == MessageContentType::walletNotice) {
        return true;
    }
    // JSON sent under the text type may have been turned into a tag while its type stayed text, so
    // here the start of the preview decides: "[红包]" is highlighted, "[图片]" is not.
    if (contentType == MessageContentType::text && preview.startsWith(QLatin1Char('['))) {
        return preview.startsWith(QStringLiteral("[红包]")) || preview.startsWith(QStringLiteral("[转账]")) ||
               preview.startsWith(QStringLiteral("[通知]"));
    }
    return false;
}

}  // namespace qv::ui
