#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qv {

// Tolerant readers of decoded outside data (events, REST answers, rows).
// The server and older clients disagree on key spelling and value types;
// these never throw on a missing key or an unexpected type.

// Null: fallback. Integers as they are; floating-point numbers truncated
// towards zero; texts parsed as an integer literal (sign, surrounding blanks,
// "0x" for hexadecimal); anything else (booleans, maps, lists): fallback.
qint64 toIntOr(const QVariant& value, qint64 fallback = 0);

// "" for null, else the value's text (numbers in decimal).
QString toStringOrEmpty(const QVariant& value);

// Null stays null; otherwise the trimmed text, or null when that is empty.
std::optional<QString> trimToNull(const QVariant& value);

// True exactly when type is an integer equal to 0 (one-to-one) and peer is
// a text that is not blank.
bool isDirectConversation(const QVariant& peerUserId, const QVariant& type);
bool isDirectConversationMap(const QVariantMap& map);

// The first of "conversationId", "convId", "conversation_id" (and "id"
// when includeId) whose value is present and not empty as text.
std::optional<QString> extractConversationId(const QVariantMap& map, bool includeId = false);
std::optional<QString> extractConversationIdForStore(const QVariantMap& map, bool includeId = false);

// {userId, username, displayName, avatarUrl} as trimmed texts; entries that
// come out empty are left out.
QVariantMap normalizeUserMap(const QVariantMap& map);

// Booleans as they are; numbers: not 0; texts "true"/"1" and "false"/"0"
// (trimmed, any case); anything else, null included: true.
bool toBoolDefaultTrue(const QVariant& value);

// Makes an event about a conversation carry the conversation id where the
// readers look for it (top level, data map, each element of a data list).
void normalizeConversationEvent(QVariantMap& event);

// Whether a value counts as null: absent or an explicit null.
bool isNullValue(const QVariant& value);

// Whether a conversation id from the network may be taken in: no path
// separators, no "..", no control characters. Ids name rows, keys and
// (through them) files; one that could name a folder is refused at intake.
// The empty id is acceptable here (frames without a conversation).
bool isAcceptableConversationId(const QString& id);

}  // namespace qv
