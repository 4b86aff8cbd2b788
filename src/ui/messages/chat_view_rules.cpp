/*
 * Derives the display texts, flags and small maps of the chat views from message, member and
 * conversation maps, keeping no state between calls. The lookups tolerate several key spellings
 * and wrapped JavaScript values, which is why the member helpers unwrap their input before they
 * look at its type. File, reply and pinned rules first read the content or type out of the message
 * map and then choose a text. Input that is missing, of another type or out of range ends in an
 * empty value, a zero or a bounded number.
 */
#include "ui/messages/chat_view_rules.h"

#include <QJSValue>
#include <QVariantList>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"

namespace qv::ui {
namespace {

// The order of the keys is the precedence. A key that is present but empty does not stop the
// search, so a blank "userId" still lets "user_id" answer.
QString rulesFirstNonEmpty(const QVariantMap& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString value = toStringOrEmpty(map.value(QLatin1String(key)));
        if (!value.isEmpty()) return value;
    }
    return {};
}

// Looks at the stored type, not at whether the value converts: the string "0.5" or a bool is no
// number here.
bool rulesIsNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

}  // namespace

QString memberUserId(const QVariantMap& member) { return rulesFirstNonEmpty(member, {"userId", "user_id"}); }

QString memberName(const QVariantMap& member) {
    return rulesFirstNonEmpty(member, {"myNickname", "displayName", "display_name"});
}

QString memberAvatarUrl(const QVariantMap& member) { return rulesFirstNonEmpty(member, {"avatarUrl", "avatar_url"}); }

// A JavaScript array or object handed over from a view arrives wrapped.
QVariant plainVariant(const QVariant& value) {
    return value.typeId() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

// Anything that is neither a list nor a map after unwrapping gives an empty list, so callers can
// loop over the result without a check.
QVariantList memberList(const QVariant& given) {
    const QVariant members = plainVariant(given);
    if (members.typeId() == QMetaType::QVariantList) return members.toList();
    QVariantList list;
    if (members.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = members.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) list.append(it.value());
    }
    return list;
}

QVariantMap memberOf(const QVariant& given, const QString& userId) {
    // A member without an id reads as "" in memberUserId, so an empty userId would match it in the
    // scan below.
    if (userId.isEmpty()) return {};
    const QVariant members = plainVariant(given);
    if (members.typeId() == QMetaType::QVariantMap) {
        const QVariant found = members.toMap().value(userId);
        // An entry under the right key that is not itself a map falls through to the scan.
        if (found.typeId() == QMetaType::QVariantMap) return found.toMap();
    }
    // Covers plain lists and maps keyed by something other than the user id, by comparing the id
    // inside each member. The first match wins.
    for (const QVariant& value : memberList(members)) {
        const QVariantMap member = value.toMap();
        if (memberUserId(member) == userId) return member;
    }
    return {};
}

QString ChatViewRules::statusKey(bool isMe, bool readByPeer, double seqId, bool isGroup, int groupReadCount,
                                 bool sendFailed) {
    if (!isMe) return {};
    if (sendFailed) return QStringLiteral("failed");
    if (seqId == static_cast<double>(PENDING_SEQ_ID)) return QStringLiteral("sending");
    // The count is part of the key, so going from 2 to 3 readers turns "group_read_2" into
    // "group_read_3" and the view sees a change.
    if (isGroup) return QStringLiteral("group_read_%1").arg(groupReadCount);
    return readByPeer ? QStringLiteral("read") : QStringLiteral("sent");
}

QString ChatViewRules::groupReadText(int groupReadCount) {
    return groupReadCount < 1 ? QStringLiteral("未读") : QStringLiteral("已读 %1 人").arg(groupReadCount);
}

QString ChatViewRules::formatFileSize(double size) {
    // NaN and infinity count as 0. The cap of 9.0e18 stays below the qint64 maximum (about
    // 9.22e18), since converting a double beyond the range is undefined.
    const qint64 bytes = std::isfinite(size) && size > 0 ? static_cast<qint64>(std::min(size, 9.0e18)) : 0;
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576) return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    // Tested before the MB line, which takes whatever is left. 1536 bytes give "1.5 KB" and
    // 1610612736 give "1.50 GB".
    if (bytes >= 1073741824) return QString::number(bytes / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

int ChatViewRules::uploadPercent(double progress) {
    // Must come before the clamp: NaN passes through std::clamp unchanged, and its conversion to
    // int is undefined.
    if (!std::isfinite(progress)) return 0;
    // The cast drops the fraction, so 0.999 shows 99 and 100 appears only from a full 1.0 on.
    return static_cast<int>(std::clamp(progress * 100.0, 0.0, 100.0));
}

QVariantMap ChatViewRules::fileContent(const QVariantMap& message) {
    // Content that does not decode becomes an empty map, so the three keys are still there for the
    // view, with empty strings and size 0.
    const auto content = decodeContentMap(contentOfMessage(message)).value_or(QVariantMap{});
    return {{QStringLiteral("url"), toStringOrEmpty(content.value(QStringLiteral("url")))},
            {QStringLiteral("name"), toStringOrEmpty(content.value(QStringLiteral("name")))},
            {QStringLiteral("size"), std::max<qint64>(toIntOr(content.value(QStringLiteral("size"))), 0)}};
}

QVariantMap ChatViewRules::fileCard(const QVariantMap& message, double size) {
    const QVariant raw = message.value(QStringLiteral("uploadProgress"));
    // A progress that is not a finite number counts as no progress, and the card shows the file
    // size.
    const bool hasProgress = rulesIsNumber(raw) && std::isfinite(raw.toDouble());
    const double progress = hasProgress ? raw.toDouble() : 0.0;
    const bool uploading = hasProgress && progress < 1.0;
    // Truncated toward zero, not clamped to 100: a progress above 1 shows
    // above 100. Bounded only so that any double converts.
    const auto percent = static_cast<qint64>(std::clamp(progress * 100.0, -9.0e15, 9.0e15));
    // Depends on hasProgress, not on uploading: at a progress of exactly 1.0 the card is tappable
    // while the subtitle still reads "上传中... 100%".
    const QString subtitle = hasProgress ? QStringLiteral("上传中... %1%").arg(percent) : formatFileSize(size);
    return {{QStringLiteral("hasProgress"), hasProgress},
            {QStringLiteral("progress"), progress},
            {QStringLiteral("uploading"), uploading},
            {QStringLiteral("tappable"), !uploading},
            {QStringLiteral("subtitle"), subtitle}};
}

int ChatViewRules::diceFace(int value) { return diceFaceValue(value); }

// Uses the same mapping as diceFace, so label and picture agree for out-of-range values too.
QString ChatViewRules::diceLabel(int value) { return QStringLiteral("骰子 %1 点").arg(diceFaceValue(value)); }

QString ChatViewRules::replyPreviewText(const QVariantMap& message) {
    const int type = int(toIntOr(message.value(QStringLiteral("contentType"))));
    // Stickers and meeting cards are decided before quoteTypeLabel is asked, so their texts hold
    // whatever label it has for them. A type without a label ends in the message's text.
    if (type == MessageContentType::sticker) {
        return stickerPreviewText(contentOfMessage(message));
    }
    if (type == MessageContentType::meetingCard) {
        return QStringLiteral("[会议]");
    }
    if (const std::optional<QString> label = quoteTypeLabel(type)) {
        return *label;
    }
    return textOfMessage(message);
}

QString ChatViewRules::pinnedPreviewText(const QVariantMap& entry) {
    // The kinds listed here share the quote's wording. replyPreviewText reads "contentType" from
    // the entry again, so the whole entry is passed on. A kind added to the quote's labels needs a
    // case here too, or the pinned bar shows its content.
    switch (toIntOr(entry.value(QStringLiteral("contentType")))) {
        case MessageContentType::mergedHistory:
            return QStringLiteral("[聊天记录]");
        case MessageContentType::picture:
        case MessageContentType::voice:
        case MessageContentType::video:
        case MessageContentType::file:
        case MessageContentType::callRecord:
        case MessageContentType::sticker:
        case MessageContentType::pointsTransfer:
        case MessageContentType::redPacket:
        case MessageContentType::walletNotice:
        case MessageContentType::personalCard:
        case MessageContentType::groupCard:
        case MessageContentType::meetingCard:
            return replyPreviewText(entry);
        default:
            return contentOfMessage(entry);
    }
}

// 1. A senderName that is a real name (not empty, not the id); 2. the
// sender's group nickname or name; 3. "你" for the user; 4. the
// conversation's remark or name; 5. whatever senderName holds, else the id.
QString ChatViewRules::replySenderName(const QVariantMap& message, const QVariant& members, const QString& myUserId,
                                       const QVariantMap& conversation) {
    const QString senderId = toStringOrEmpty(message.value(QStringLiteral("senderId")));
    const QString senderName = toStringOrEmpty(message.value(QStringLiteral("senderName")));
    if (!senderName.isEmpty() && senderName != senderId) return senderName;
    const QString memberNameText = memberName(memberOf(members, senderId));
    if (!memberNameText.isEmpty()) return memberNameText;
    // Without the empty check, an unknown sender would equal a user id that is not set yet.
    if (!senderId.isEmpty() && senderId == myUserId) return QStringLiteral("你");
    const QString fromConversation = rulesFirstNonEmpty(conversation, {"peer_remark", "peerRemark", "name"});
    if (!fromConversation.isEmpty()) return fromConversation;
    // Here senderName is empty or equal to the id. The id is used only when the key is absent; a
    // key that is present but empty yields "".
    return message.contains(QStringLiteral("senderName")) ? senderName : senderId;
}

bool ChatViewRules::isGroupOwnerOrAdmin(const QVariantMap& conversation, const QString& myUserId) {
    // An absent owner reads as "", so an empty user id has to be refused before the comparison.
    if (toIntOr(conversation.value(QStringLiteral("type"))) != 1 || myUserId.isEmpty()) return false;
    if (rulesFirstNonEmpty(conversation, {"ownerId", "owner_id"}) == myUserId) return true;
    // Chosen by the presence of the key, unlike the owner above: an empty "adminIds" list hides
    // "admin_ids".
    const QVariant admins = conversation.contains(QStringLiteral("adminIds"))
                                ? conversation.value(QStringLiteral("adminIds"))
                                : conversation.value(QStringLiteral("admin_ids"));
    if (admins.typeId() != QMetaType::QVariantList) return false;
    const QVariantList list = admins.toList();
    return std::any_of(list.cbegin(), list.cend(), [&](const QVariant& id) { return toStringOrEmpty(id) == myUserId; });
}

QVariantMap ChatViewRules::inputCounter(int length) {
    // The limit itself is allowed: at 5000 the text is "5000/5000" and overLimit is false, in step
    // with canSendOnEnter.
    return {{QStringLiteral("visible"), length >= kCounterFromLength},
            {QStringLiteral("text"), QStringLiteral("%1/%2").arg(length).arg(kMaxTextLength)},
            {QStringLiteral("overLimit"), length > kMaxTextLength}};
}

bool ChatViewRules::canSendOnEnter(const QString& text) {
    // Trimming serves the blank test alone; the length counts surrounding spaces as well.
    return !text.trimmed().isEmpty() && text.size() <= kMaxTextLength;
}

}  // namespace qv::ui
