#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// The stored messages of the signed-in user's conversations as the pages
// beside a chat read them (its pictures, its search, its clear), which the
// chat reads too. Rows are the messages table's maps.
class MessageHistory {
public:
    virtual ~MessageHistory() = default;
    // The seq of a stored message; none when it is not stored.
    virtual QCoro::Task<std::optional<qint64>> getSeqIdOfMessage(QString conversationId, QString messageId) = 0;
    // Rows of the content types, newest seq first, below beforeSeqId (none:
    // from the newest), at most limit.
    virtual QCoro::Task<QVariantList> getMessagesByContentTypes(QString conversationId,
                                                                std::optional<qint64> beforeSeqId,
                                                                QList<int> contentTypes, int limit) = 0;
    // The texts of one conversation containing keyword, newest first.
    virtual QCoro::Task<QVariantList> searchMessagesInConversation(QString conversationId, QString keyword,
                                                                   int limit) = 0;
    // The highest stored seq of every conversation.
    virtual QCoro::Task<QMap<QString, qint64>> getMaxSeqIds() = 0;
};

}  // namespace qv
