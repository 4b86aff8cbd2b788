#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class MediaTransferService;

// The local copy a file message's page opens with, or none (the page then
// offers its download). A web file counts as downloaded when the documents
// folder holds a file of its name (the page's own downloads go there); a
// local path only for this device's own unconfirmed message and only
// inside the client's folders.
QCoro::Task<std::optional<QString>> findDownloadedFile(MediaTransferService& transfer, QString url,
                                                       QString fileName, bool ownUnconfirmed);

}  // namespace qv
