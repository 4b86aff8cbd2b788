#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace qv {

// One conversation as the message tab shows it: a map keyed as the list,
// the tile and the chat page read it. Several values are kept under the
// camelCase key and the column name at once because readers use either.
using ConversationItem = QVariantMap;

// The item of a conversations row (keys are column names).
ConversationItem toConversationItem(const QVariantMap& row);

// Pinned first, then newer last message first; missing times count as 0.
// Negative when a comes first.
int compareConversations(const ConversationItem& a, const ConversationItem& b);

// Drops later duplicates of an id (items without an id all stay), then
// sorts by compareConversations.
void sortConversations(QList<ConversationItem>& chats);

// Moves the item at index to its ordered place after it changed; among
// equal times the moved item comes first. An index outside does nothing.
// Answers the new index (-1 when nothing moved).
int repositionConversation(QList<ConversationItem>& chats, int index);

// The title for confirmations and for the chat page.
QString conversationDisplayName(const ConversationItem& item);

bool hasMentions(const ConversationItem& item);
std::optional<qint64> firstMentionedSeqId(const ConversationItem& item);
QStringList parseAdminIds(const QVariant& adminIds);

// The first non-empty of "conversationId", "convId", "conversation_id".
QString conversationIdOf(const QVariantMap& map, const QString& fallback = {});

// True for true and the integer 1 (values from payloads and other items).
bool isTruthy(const QVariant& value);
bool isPinned(const ConversationItem& item);
bool isGroupItem(const ConversationItem& item);

// The mention list of an item as a list (a JSON text decoded), empty when
// it holds none.
QVariantList mentionListOf(const QVariant& value);

// Index of the item whose id (or, with alsoConversationId, whose
// conversationId key) equals id; -1 when none.
int indexOfConversation(const QList<ConversationItem>& chats, const QString& id, bool alsoConversationId = false);

}  // namespace qv
