#pragma once

#include <QString>
#include <optional>

namespace qv {

// Where the copy of a received file goes: the documents folder,
// "received", a folder per message (a stable hash of its key) and the
// name's last path component. None for a name whose last component is
// empty, "." or "..", or holds a NUL. Two files of one name from different
// messages so get separate copies, and no name leads out of the folder.
std::optional<QString> downloadTargetPath(const QString& documentsFolder, const QString& name,
                                          const QString& messageKey);

// What a tap on "open" does with a downloaded file: executable and script
// types are never started from a message; their folder is shown instead.
enum class ReceivedFileOpening { defaultApplication, showInFolder };
ReceivedFileOpening openingFor(const QString& fileName);

}  // namespace qv
