#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

namespace qv::db {

class SqliteConnection;

// True for the engine's answers that mean the disk would not take a write
// (no space left, a file that may not grow, a write or sync the system
// refused) as opposed to a statement that is wrong: the same write can
// succeed later, so it is worth keeping.
bool isRefusedWriteCode(int code);
// The engine's code for a full disk (SQLITE_FULL), for callers that do not
// include the engine's header.
inline constexpr int kDiskFullCode = 13;

// The writes one store file refused for want of space, held in memory in
// the order they were made and written again, in that order, before the
// next write and on the store's retry timer. Used on the database thread
// only, inside its jobs, so it needs no lock.
//
// Bounded: a burst of received history while the disk stays full could
// otherwise fill the memory instead. Past kMaxKept the write fails to its
// caller as before; what the store loses that way is what the server still
// holds (received messages come again with the next sync of their
// conversation, which the failure marks).
class KeptWrites {
public:
    using Write = std::function<void(SqliteConnection&)>;
    static constexpr std::size_t kMaxKept = 2000;

    // Writes the kept writes in order. Answers false, keeping the rest, as
    // soon as one is refused again. A kept write that fails for another
    // reason can never succeed: it is given up, with its error in lastError.
    bool replay(SqliteConnection& connection);
    // Holds a refused write; false when the bound is reached.
    bool keep(Write write);

    std::size_t size() const { return writes_.size(); }
    bool empty() const { return writes_.empty(); }
    // Kept writes given up since the last call (see replay).
    QStringList takeGivenUp();

private:
    std::deque<Write> writes_;
    QStringList givenUp_;
};

}  // namespace qv::db
