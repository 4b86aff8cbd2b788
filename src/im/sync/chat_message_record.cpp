/*
 * Converts chat messages between the typed record and the map form. fromMap walks the map once and
 * sorts each entry into its field or into extra; toMap starts from extra and writes the fields
 * over it. Both take their key names from the one shared set, and values from outside go through
 * parsers that answer a fixed value instead of failing. The rules for which fields are left out,
 * written as null or always written have to match in both directions, or a round trip changes the
 * message.
 */
#include "im/sync/chat_message_record.h"

#include <cmath>
#include <limits>

namespace qv {

namespace {

// The map's keys, made once: a page of messages reads and writes each of
// them per message.
struct ChatMessageKeys {
    // A key added here also needs a branch in fromMap and an insert in toMap; without the branch
    // its value lands in extra.
    const QString id = QStringLiteral("id");
    const QString clientMessageId = QStringLiteral("clientMessageId");
    const QString text = QStringLiteral("text");
    const QString senderId = QStringLiteral("senderId");
    const QString time = QStringLiteral("time");
    const QString senderName = QStringLiteral("senderName");
    const QString senderAvatar = QStringLiteral("senderAvatar");
    const QString replyTo = QStringLiteral("replyTo");
    const QString mentions = QStringLiteral("mentions");
    const QString seqId = QStringLiteral("seqId");
    const QString createdAt = QStringLiteral("createdAt");
    const QString failedAtMaxSeqId = QStringLiteral("failedAtMaxSeqId");
    const QString uploadProgress = QStringLiteral("uploadProgress");
    const QString contentType = QStringLiteral("contentType");
    const QString senderRole = QStringLiteral("senderRole");
    const QString isMe = QStringLiteral("isMe");
    const QString isRecalled = QStringLiteral("isRecalled");
    const QString isSilentRecall = QStringLiteral("isSilentRecall");
    const QString sendFailed = QStringLiteral("sendFailed");
};

const ChatMessageKeys& keys() {
    // Built on the first call and shared from then on; the language makes this initialisation
    // thread-safe.
    static const ChatMessageKeys k;
    return k;
}

QString textValue(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

// Only a real bool can be true: the number 1 and the text "true" both give false.
bool boolValue(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

// False both for an invalid QVariant and for one that holds nullptr, the two forms a null can
// arrive in.
bool isPresent(const QVariant& v) { return v.isValid() && !v.isNull(); }

// A map holds "there and null" as QVariant(), as the readers of the wire
// and the store always wrote it.
QVariant asMapValue(const QVariant& v) { return v.typeId() == QMetaType::Nullptr ? QVariant() : v; }

}  // namespace

// A bool, a list or an invalid value ends in the default case and gives 0, so the caller can't
// tell an unreadable value from a real 0.
qint64 parseIntOrZero(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return value.toLongLong();
        case QMetaType::ULongLong: {
            const qulonglong v = value.toULongLong();
            // An unsigned value above the qint64 maximum would turn negative in the cast, so it
            // counts as 0.
            return v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()) ? 0 : static_cast<qint64>(v);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3. NaN and infinity pass through trunc
            // unchanged and are caught by the check below.
            const double d = std::trunc(value.toDouble());
            // Outside input: a value that no integer holds counts as none.
            if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) {
                return 0;
            }
            // Casting a double that is out of range is undefined behaviour. The bound of 9.2e18
            // lies slightly under the qint64 maximum of about 9.22e18, so whatever gets here fits.
            return static_cast<qint64>(d);
        }
        case QMetaType::QString: {
            bool ok = false;
            // The whole text must be a decimal integer: "42" gives 42, while "12.5" and "12a" give
            // 0.
            const qint64 v = value.toString().toLongLong(&ok, 10);
            return ok ? v : 0;
        }
        default:
            return 0;
    }
}

int messageContentTypeOf(const QVariant& value) {
    // Outside input: a type no int holds is an unknown one, never whatever
    // type its low bits would name.
    const qint64 type = parseIntOrZero(value);
    // For example 4294967297, which is 2^32 + 1, would be cut to 1 by a plain cast and pass for
    // type 1; here it gives -1. A value that is no number at all gives 0, not -1.
    return type < std::numeric_limits<int>::min() || type > std::numeric_limits<int>::max() ? -1
                                                                                            : static_cast<int>(type);
}

MessageSendState ChatMessage::sendState() const {
    // Failure is tested first, so a failed message that still carries the pending seqId reads as
    // failed and not as sending.
    if (sendFailed) {
        return MessageSendState::failed;
    }
    return isPending() ? MessageSendState::sending : MessageSendState::confirmed;
}

ChatMessage ChatMessage::fromMap(const QVariantMap& map) {
    const ChatMessageKeys& k = keys();
    ChatMessage m;
    // Goes over the entries present instead of looking up each key, so a key that is absent leaves
    // the field at its default, and unknown keys are found in the same pass.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& v = it.value();
        if (key == k.id) {
            m.id = textValue(v);
        } else if (key == k.clientMessageId) {
            m.clientMessageId = textValue(v);
        } else if (key == k.text) {
            m.text = textValue(v);
        } else if (key == k.senderId) {
            m.senderId = textValue(v);
        } else if (key == k.time) {
            m.time = textValue(v);
        } else if (key == k.senderName) {
            // The key is there, so an invalid value is stored as a typed null. Left invalid, it
            // would read as a name never looked up, and toMap would drop the key. The avatar and
            // the quoted message follow the same rule.
            m.senderName = v.isValid() ? v : nullVariant();
        } else if (key == k.senderAvatar) {
            m.senderAvatar = v.isValid() ? v : nullVariant();
        } else if (key == k.replyTo) {
            m.replyTo = v.isValid() ? v : nullVariant();
        } else if (key == k.mentions) {
            // Anything but a QVariantList is dropped, a QStringList included.
            m.mentions = v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
        } else if (key == k.seqId) {
            m.seqId = parseIntOrZero(v);
        } else if (key == k.createdAt) {
            // A null leaves createdAt unset, which toMap writes back as null. A value that is
            // present but unreadable sets it to 0.
            if (isPresent(v)) m.createdAt = parseIntOrZero(v);
        } else if (key == k.failedAtMaxSeqId) {
            m.failedAtMaxSeqId = parseIntOrZero(v);
        } else if (key == k.uploadProgress) {
            if (isPresent(v)) m.uploadProgress = v.toDouble();
        } else if (key == k.contentType) {
            // Runs only when the key is present: without it the type stays text, while a null
            // value is parsed to 0.
            m.contentType = messageContentTypeOf(v);
        } else if (key == k.senderRole) {
            m.senderRole = static_cast<int>(parseIntOrZero(v));
        } else if (key == k.isMe) {
            m.isMe = boolValue(v);
        } else if (key == k.isRecalled) {
            m.isRecalled = boolValue(v);
        } else if (key == k.isSilentRecall) {
            m.isSilentRecall = boolValue(v);
        } else if (key == k.sendFailed) {
            m.sendFailed = boolValue(v);
        } else {
            // Carries keys the record has no field for, so toMap can give them back unchanged.
            m.extra.insert(key, v);
        }
    }
    return m;
}

QVariantMap ChatMessage::toMap() const {
    const ChatMessageKeys& k = keys();
    // Starting from extra lets the inserts below win if extra holds a key of the same name as a
    // written field.
    QVariantMap map = extra;
    map.insert(k.id, id);
    // Left out when empty; fromMap then leaves the field empty as well, so the record survives the
    // round trip.
    if (!clientMessageId.isEmpty()) map.insert(k.clientMessageId, clientMessageId);
    map.insert(k.text, text);
    map.insert(k.senderId, senderId);
    if (!time.isEmpty()) map.insert(k.time, time);
    // A name that was looked up and not found stays a null, which the
    // views tell from a name never asked for.
    if (senderName.isValid()) map.insert(k.senderName, asMapValue(senderName));
    if (senderAvatar.isValid()) map.insert(k.senderAvatar, asMapValue(senderAvatar));
    if (replyTo.isValid()) map.insert(k.replyTo, asMapValue(replyTo));
    if (!mentions.isEmpty()) map.insert(k.mentions, mentions);
    map.insert(k.seqId, seqId);
    // Written even when unset, as a null, unlike the two optional fields below, whose keys are
    // left out.
    map.insert(k.createdAt, createdAt ? QVariant(*createdAt) : QVariant());
    if (failedAtMaxSeqId) map.insert(k.failedAtMaxSeqId, *failedAtMaxSeqId);
    if (uploadProgress) map.insert(k.uploadProgress, *uploadProgress);
    map.insert(k.contentType, contentType);
    map.insert(k.senderRole, senderRole);
    map.insert(k.isMe, isMe);
    map.insert(k.isRecalled, isRecalled);
    // Written only when true, as is sendFailed; fromMap reads the missing key as false. isMe and
    // isRecalled are written in either case.
    if (isSilentRecall) map.insert(k.isSilentRecall, true);
    if (sendFailed) map.insert(k.sendFailed, true);
    return map;
}

QVariantList chatMessageMaps(const ChatMessages& messages) {
    QVariantList out;
    out.reserve(messages.size());
    for (const ChatMessage& m : messages) {
        out.append(m.toMap());
    }
    return out;
}

ChatMessages chatMessagesFromMaps(const QVariantList& maps) {
    ChatMessages out;
    out.reserve(maps.size());
    for (const QVariant& v : maps) {
        // An entry that is not a map converts to an empty one and gives a default record, so the
        // result has as many entries as the input.
        out.append(ChatMessage::fromMap(v.toMap()));
    }
    return out;
}

}  // namespace qv
