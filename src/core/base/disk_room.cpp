#include "core/base/disk_room.h"

#include <QCoreApplication>
#include <QDir>
#include <QStorageInfo>
#include <cerrno>

#if __has_include(<unistd.h>)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qv {
namespace {

// Below this a volume is taken for full whatever the probe says: the
// system keeps a reserve that a probe may still write into.
constexpr qint64 kLowSpaceBytes = 1 << 20;

}  // namespace

bool isNoRoomErrno(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

bool folderHasNoRoom(const QString& folder) {
    const QStorageInfo volume(folder);
    if (volume.isValid() && volume.bytesAvailable() < kLowSpaceBytes) {
        return true;
    }
#if __has_include(<unistd.h>)
    const QByteArray path =
        QDir(folder).filePath(QStringLiteral(".room-probe-%1").arg(QCoreApplication::applicationPid())).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return isNoRoomErrno(errno);
    }
    const QByteArray page(4096, '\0');
    const ssize_t written = ::write(fd, page.constData(), static_cast<size_t>(page.size()));
    const int error = errno;
    ::close(fd);
    ::unlink(path.constData());
    return written != page.size() && (written >= 0 || isNoRoomErrno(error));
#else
    return false;
#endif
}

}  // namespace qv
