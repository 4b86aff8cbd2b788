#pragma once

#include <QString>
#include <QVariantMap>

namespace qv::db {

class SqliteConnection;

// A small append-only file beside a user's store that holds the outbox rows
// of messages just sent, written on the UI thread at the moment of sending.
// The store's own write of such a row waits its turn on the database thread
// (behind a sync page, say); a process killed before that turn would lose a
// message the user saw leave. Once every journalled row is in the store the
// file goes; one that is still there at the next open is folded into the
// outbox before anything reads it.
//
// The cost on the UI thread is one open, write and close of a line about
// the size of the message, never a wait for the database thread. There is
// no fsync: the line outlives a killed process in the system's cache; a
// power cut may take it, as it may the store's last commits.
//
// Each line is one JSON object: a row (the outbox's columns), or
// {"client_message_id": id, "removed": true} for a row taken out of the
// store while the journal still held it.
class OutboxJournal {
public:
    // The journal of the store file at dbPath.
    static QString pathFor(const QString& dbPath);
    // Appends one line with a single unbuffered write: in the file once this
    // returns, whatever happens to the process next. Throws
    // std::runtime_error when the file cannot be written.
    static void append(const QString& journalPath, const QVariantMap& line);
    // Removes the journal: every row in it is in the store.
    static void discard(const QString& journalPath);
    // Database thread, at open: adds the journalled rows that the outbox
    // does not hold yet (the store's row is never older than the journal's;
    // a row marked removed stays out), in one transaction, and only then
    // removes the journal. Also takes up the rows of an earlier replay that
    // did not end. Returns how many rows it added. Throws on a store error,
    // leaving the files for the next open.
    static int replayInto(SqliteConnection& connection, const QString& journalPath);
};

}  // namespace qv::db
