#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// A damaged file is never deleted: it is renamed beside itself to
// "<name>.corrupt-<local time>", so the user's data can still be looked at
// or recovered, and the program starts again with a new file.

// The name a file set aside now gets: "<path>.corrupt-yyyyMMdd-HHmmss-zzz",
// with "-N" added while that name is taken.
QString setAsideName(const QString& path);

// Renames the file to its set-aside name and answers that name; empty (with
// the reason in *error when given) when the rename failed. A missing file is
// an error too.
QString setFileAside(const QString& path, QString* error = nullptr);

// Sets a group of files aside under one stamp: the first path becomes
// setAsideName(first), every other path keeps its own suffix after the
// first one's name (the store's "-wal" and "-shm" beside it). Missing files
// of the group (other than the first) are skipped. Answers the first file's
// new name, or empty when it could not be moved (then nothing was moved).
QString setFilesAside(const QString& first, const QStringList& suffixes, QString* error = nullptr);

}  // namespace qv
