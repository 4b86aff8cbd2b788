#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/message_content_type.h"

namespace qv {

class ImDatabase;

// Bounds of MessageDao::queryMessagesBySeq.
struct MessageSeqQuery {
    qint64 after = 0;               // seq_id > after, when above 0
    std::optional<qint64> before;   // seq_id < before
    std::optional<qint64> atLeast;  // seq_id >= atLeast
    int limit = 30;
};

// Table messages: the local copy of every message received, or sent and
// acknowledged. Writes keep three rules whatever the order of arrival: a
// row is never replaced by one with a lower seq_id, a recalled message stays
// recalled, and a message deleted for the user stays deleted (every read but
// getConversationIdOfMessage skips deleted rows). A copy naming another
// conversation than the stored row never replaces it either; such refused
// copies are logged (IM_DB "upsert refused", ids and seqs only).
class MessageDao {
public:
    explicit MessageDao(ImDatabase& database) : db_(database) {}

    // Upserts the maps with an id (camelCase keys, snake_case as second
    // choice) in one transaction: all or none of the batch is written.
    QCoro::Task<void> upsertMessages(QVariantList messages);
    QCoro::Task<void> upsertMessage(QVariantMap message);
    QCoro::Task<void> markMessageRecalled(QString messageId);
    QCoro::Task<void> markMessageDeleted(QString messageId);
    QCoro::Task<void> deleteMessagesOfConversation(QString conversationId);

    // Conversation id to its highest seq_id (entries above 0 only).
    QCoro::Task<QMap<QString, qint64>> getMaxSeqIdPerConversation();
    QCoro::Task<qint64> countMessages();
    // {display_content, display_content_type} of the newest message, with a
    // recalled one as "[消息已撤回]" and type 0.
    QCoro::Task<std::optional<QVariantMap>> getLatestMessagePreview(QString conversationId);
    QCoro::Task<std::optional<QString>> getConversationIdOfMessage(QString messageId);
    // seq_id in (max(centre - radius, floor), centre + radius], newest first.
    QCoro::Task<QVariantList> getMessagesAroundSeq(QString conversationId, qint64 centreSeq, qint64 floorSeq = 0,
                                                   qint64 radius = 20);
    // Not recalled messages of the given types, newest first.
    QCoro::Task<QVariantList> getMessagesByContentTypes(QString conversationId, std::optional<qint64> beforeSeq = {},
                                                        QList<int> contentTypes = {MessageContentType::picture,
                                                                                   MessageContentType::video},
                                                        int limit = 100);
    QCoro::Task<std::optional<qint64>> getSeqIdOfMessage(QString conversationId, QString messageId);
    QCoro::Task<QVariantList> queryMessagesBySeq(QString conversationId, MessageSeqQuery query = {});

    // Texts (and the JSON of transfers, red packets and wallet notices)
    // containing the keyword, taken literally, ASCII letters in any case;
    // newest first. Never fail: a failure is printed and reads as no result.
    QCoro::Task<QVariantList> searchMessages(QString keyword, int limit = 60);
    QCoro::Task<QVariantList> searchMessagesInConversation(QString conversationId, QString keyword, int limit = 60);

private:
    QCoro::Task<QVariantList> search(std::optional<QString> conversationId, QString keyword, int limit);

    ImDatabase& db_;
};

namespace db {
// The ten values of a messages row from an incoming message map, in table
// order (exposed for the benchmark and tests).
QVariantList messageRowValues(const QVariantMap& message);
// The upsert statement both upserts use.
const QString& messageUpsertSql();
}  // namespace db

}  // namespace qv
