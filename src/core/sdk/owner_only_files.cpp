/*
 * Restricts permissions in two ways: a creation mask for what the process makes later, and a
 * one-level sweep over what a folder already holds.
 */
#include "core/sdk/owner_only_files.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace qv {
namespace {

#ifdef Q_OS_UNIX
// lstat, never stat: a link in the folder is not followed to whatever it
// names.
void dropGroupAndOther(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    // 0755 becomes 0700 and 0644 becomes 0600; the mask also drops setuid, setgid and sticky bits.
    if ((st.st_mode & 077) != 0) ::chmod(native.constData(), st.st_mode & 0700);
}
#endif

}  // namespace

void restrictNewFilesToOwner() {
#ifdef Q_OS_UNIX
    ::umask(077);
#endif
}

void keepToOwner(const QString& folder) {
#ifdef Q_OS_UNIX
    const QDir dir(folder);
    // An empty path would make QDir mean the current directory, so it is refused explicitly.
    if (folder.isEmpty() || !dir.exists()) return;
    dropGroupAndOther(dir.absolutePath());
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : entries) dropGroupAndOther(dir.absoluteFilePath(name));
#else
    Q_UNUSED(folder);
#endif
}

}  // namespace qv
