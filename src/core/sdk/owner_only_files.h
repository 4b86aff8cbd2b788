#pragma once

#include <QString>

namespace qv {

// The client's files hold the user's messages, ids, settings and logs: only
// the user may read them. On systems without POSIX modes both are no-ops.

// From now on every file this process creates is 0600 and every folder
// 0700 (the process's file-creation mask), whichever library creates it.
void restrictNewFilesToOwner();

// Takes group and other permissions off the folder, the files directly in it
// (an owner's execute bit is kept) and its subfolders, which are not entered;
// for what an earlier version left readable. Missing folders are skipped.
void keepToOwner(const QString& folder);

}  // namespace qv
