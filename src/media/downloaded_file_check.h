#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class MediaTransferService;

// Where the download of a received file goes: in the documents folder, its
// safe name behind a key of its URL, so that two files of one name from
// different messages never share (or overwrite) one copy. Throws when there
// is no documents folder.
QString downloadedFilePath(MediaTransferService& transfer, const QString& url, const QString& fileName);

// The local copy a file message's page opens with, or none (the page then
// offers its download). A web file counts as downloaded when its own copy
// (downloadedFilePath) is there; a local path only for this device's own
// unconfirmed message and only inside the client's folders.
QCoro::Task<std::optional<QString>> findDownloadedFile(MediaTransferService& transfer, QString url,
                                                       QString fileName, bool ownUnconfirmed);

}  // namespace qv
