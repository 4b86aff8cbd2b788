#include "data/db/kept_writes.h"

#include <sqlite3.h>

#include "data/db/sqlite_connection.h"

namespace qv::db {

bool isRefusedWriteCode(int code) {
    if ((code & 0xff) == SQLITE_FULL) {
        return true;
    }
    // A file-size limit or a quota makes the system refuse a write without
    // saying the disk is full (the engine reports an I/O error then).
    switch (code) {
        case SQLITE_IOERR_WRITE:
        case SQLITE_IOERR_FSYNC:
        case SQLITE_IOERR_TRUNCATE:
        case SQLITE_IOERR_SHMSIZE:
            return true;
        default:
            return false;
    }
}

bool KeptWrites::replay(SqliteConnection& connection) {
    while (!writes_.empty()) {
        try {
            writes_.front()(connection);
        } catch (const SqliteError& e) {
            if (isRefusedWriteCode(e.code())) {
                return false;
            }
            givenUp_.append(QString::fromUtf8(e.what()));
        } catch (const std::exception& e) {
            givenUp_.append(QString::fromUtf8(e.what()));
        }
        writes_.pop_front();
    }
    return true;
}

bool KeptWrites::keep(Write write) {
    if (writes_.size() >= kMaxKept) {
        return false;
    }
    writes_.push_back(std::move(write));
    return true;
}

QStringList KeptWrites::takeGivenUp() { return std::exchange(givenUp_, {}); }

}  // namespace qv::db
