/*
 * Turns loosely typed server replies into typed results, and failures or plain values back into
 * reply-shaped maps, with success taken from nothing but a real boolean true.
 */
#include "features/contacts/friend_results.h"

#include "core/sdk/payload_readers.h"

namespace qv {

bool exactlyTrue(const QVariant& value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

ActionResult ActionResult::fromReply(const QVariantMap& reply) {
    ActionResult r;
    r.success = exactlyTrue(reply.value(QStringLiteral("success")));
    const QVariant message = reply.value(QStringLiteral("message"));
    // A null message leaves the optional unset, so callers can tell it from an empty text.
    if (!isNullValue(message)) {
        r.message = toStringOrEmpty(message);
    }
    const QVariant data = reply.value(QStringLiteral("data"));
    // Data of another type is dropped: {success: 1, data: [5]} ends as success false with no data.
    if (data.typeId() == QMetaType::QVariantMap) {
        r.data = data.toMap();
    }
    return r;
}

QVariantMap ActionResult::toMap() const {
    return {{QStringLiteral("success"), success},
            {QStringLiteral("message"), message ? QVariant(*message) : QVariant()},
            {QStringLiteral("data"), data ? QVariant(*data) : QVariant()}};
}

FriendCheckResult FriendCheckResult::fromResponse(const QVariantMap& reply) {
    FriendCheckResult r;
    r.success = exactlyTrue(reply.value(QStringLiteral("success")));
    const QVariant rawData = reply.value(QStringLiteral("data"));
    // Data that is no map reads as an empty one, so isFriend and blocked stay false while success
    // keeps its own value.
    const QVariantMap data = rawData.typeId() == QMetaType::QVariantMap ? rawData.toMap() : QVariantMap();
    r.isFriend = exactlyTrue(data.value(QStringLiteral("isFriend")));
    r.blocked = data.contains(QStringLiteral("blockedAt")) && !isNullValue(data.value(QStringLiteral("blockedAt")));
    const QVariant conversation = data.value(QStringLiteral("conversationId"));
    if (!isNullValue(conversation)) {
        r.conversationId = toStringOrEmpty(conversation);
    }
    return r;
}

QVariantMap resultMapFromError(const QString& text) {
    // No "data" key is written here, unlike toMap(), which writes all three keys and uses null for
    // what is absent.
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("Unknown Error: ") + text}};
}

QVariantMap resultMapFromData(const QVariant& value) {
    return {{QStringLiteral("success"), true}, {QStringLiteral("data"), value}};
}

}  // namespace qv
