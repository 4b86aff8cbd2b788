#pragma once

#include <QString>
#include <stdexcept>

namespace qv {

// A write the disk refused for want of room: no space left, the user's
// quota or the file-size limit reached. What the user is told then is to
// free space, not that something unknown went wrong.
class DiskFullError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the system's error number means a write found no room.
bool isNoRoomErrno(int error);

// Whether the folder takes no write for want of room, found by writing a
// page into a probe file there (removed again). For failures whose API
// does not say why (a lock file, a file saved through a temporary copy).
bool folderHasNoRoom(const QString& folder);

}  // namespace qv
