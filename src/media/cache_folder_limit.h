#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

namespace qv {

// Size limits of the media caches. A file's access time records its last
// use (set explicitly by touchCacheEntry, so mount options do not matter);
// its modification time records when it was fetched.
struct CacheTrimResult {
    qint64 bytesBefore = 0;
    qint64 bytesAfter = 0;
    int removed = 0;
};

// Removes the least recently used files of folder (and its subfolders)
// until the rest fit into maxBytes. Files named in keep and unfinished
// ".part" files younger than an hour stay.
CacheTrimResult trimCacheFolder(const QString& folder, qint64 maxBytes, const QSet<QString>& keep = {});
// Marks a cached file as used now.
void touchCacheEntry(const QString& path);

// A cache folder's running size: trimmed once when first used (the
// start-up), then whenever an added file takes it past its limit.
class CacheFolderBudget {
public:
    CacheFolderBudget(QString folder, qint64 maxBytes) : folder_(std::move(folder)), maxBytes_(maxBytes) {}

    // Trims at the first call; later calls do nothing.
    void startUp();
    // A file was stored: counted, and the folder trimmed when over its
    // limit (the new file is kept).
    void added(const QString& path);
    qint64 maxBytes() const { return maxBytes_; }

private:
    QString folder_;
    qint64 maxBytes_;
    qint64 total_ = 0;
    bool started_ = false;
};

}  // namespace qv
