#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;

namespace db {
class SqliteConnection;
}

// Named values of OutboxDao::savePendingMessage.
struct PendingMessageOptions {
    int sendStatus = 0;
    std::optional<QString> senderId;
    std::optional<QString> replyToJson;
    // When the message was written; now when absent.
    std::optional<qint64> sentAt;
};

// The outbox (pending_messages): one row per message the user sent that the
// server has not confirmed, keyed by its client message id, with the frame
// to send again. Every read and write of the table goes through here, the
// replay of the outbox journal at open and the sweep of given-up rows
// included. A save replaces a row with the same id whole.
class OutboxDao {
public:
    explicit OutboxDao(ImDatabase& database) : db_(database) {}

    // The row is in the user's outbox journal when this returns, before the
    // task is awaited: a process ended before the store's write finds it in
    // the outbox at its next open.
    QCoro::Task<void> savePendingMessage(QString clientMessageId, QString conversationId, QString content,
                                         int contentType, QString payload, PendingMessageOptions options = {});
    QCoro::Task<void> deletePendingMessage(QString clientMessageId);
    // The rows of messages the server is known to hold, in one transaction.
    QCoro::Task<void> deletePendingMessages(QStringList clientMessageIds);
    // Oldest first, of one conversation or all.
    QCoro::Task<QVariantList> getPendingMessages(std::optional<QString> conversationId = {});
    QCoro::Task<void> updatePendingSendStatus(QString clientMessageId, int sendStatus);
    // The same for several rows, in one transaction.
    QCoro::Task<void> updatePendingSendStatuses(QStringList clientMessageIds, int sendStatus);
    QCoro::Task<void> incrementPendingRetry(QString clientMessageId);

    // Database thread, inside the caller's transaction. Adds a row (the
    // outbox's columns by name; other keys are not read) unless one with its
    // id is there; answers whether it added it.
    static bool insertRowIfAbsent(db::SqliteConnection& connection, const QVariantMap& row);
    // Database thread. Removes the rows that gave up (a send status other
    // than 0) written before cutoffMs; rows still waiting stay. Answers how
    // many went.
    static int deleteGivenUpBefore(db::SqliteConnection& connection, qint64 cutoffMs);

private:
    QCoro::Task<void> writePendingRow(QVariantMap row, QString journal);
    // The outbox journal (see db::OutboxJournal), UI thread, synchronous. A
    // row about to be written is first appended to the current user's
    // journal; the answer names that journal for rowStored() once the store
    // holds the row (empty when nothing was journalled). The journal goes
    // when the store holds all its rows.
    QString journalRow(const QVariantMap& row);
    void rowStored(const QString& journalPath);
    // Rows deleted while the journal may still hold them.
    void journalRowsRemoved(const QStringList& clientMessageIds);

    ImDatabase& db_;
    // The journal of journalUserId_'s store, and per journal the rows in it
    // that the store does not hold yet.
    QString journalUserId_;
    QString journalPath_;
    QHash<QString, int> journalRowsUnstored_;
};

}  // namespace qv
