/*
 * Keeps a cache folder within a byte limit by deleting the files unused for longest.
 * trimCacheFolder scans the folder and deletes; CacheFolderBudget holds a running total so that
 * the folder is scanned again only when that total passes the limit. touchCacheEntry sets the
 * access time that the deletion order depends on.
 */
#include "media/cache_folder_limit.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace qv {

CacheTrimResult trimCacheFolder(const QString& folder, qint64 maxBytes, const QSet<QString>& keep) {
    struct Entry {
        QString path;
        qint64 size;
        QDateTime used;
    };
    std::vector<Entry> entries;
    CacheTrimResult result;
    const QDateTime partCutoff = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Counted before the skips below, so files that must stay still use up the limit, and
        // bytesAfter can end above maxBytes when they alone exceed it.
        result.bytesBefore += info.size();
        if (info.fileName().endsWith(QLatin1String(".part")) && info.lastModified() > partCutoff) {
            continue;  // a download or decipher still writing
        }
        if (keep.contains(info.absoluteFilePath()) || keep.contains(info.filePath())) {
            continue;
        }
        // The later of the two times counts, so a file fetched after its last recorded read ranks
        // by its fetch.
        entries.push_back({info.absoluteFilePath(), info.size(), std::max(info.lastRead(), info.lastModified())});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    qint64 total = result.bytesBefore;
    // With a limit of 100 and files of 50, 40 and 30 bytes, oldest first, the total of 120 drops
    // to 70 after one removal and the loop stops. A file that cannot be removed stays in the
    // total, and the next oldest is tried.
    for (const Entry& e : entries) {
        if (total <= maxBytes) {
            break;
        }
        if (QFile::remove(e.path)) {
            total -= e.size;
            ++result.removed;
        }
    }
    result.bytesAfter = total;
    return result;
}

void touchCacheEntry(const QString& path) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileAccessTime);
    }
}

void CacheFolderBudget::startUp() {
    if (started_) {
        return;
    }
    started_ = true;
    total_ = trimCacheFolder(folder_, maxBytes_).bytesAfter;
}

void CacheFolderBudget::added(const QString& path) {
    startUp();
    total_ += QFileInfo(path).size();
    if (total_ > maxBytes_) {
        total_ = trimCacheFolder(folder_, maxBytes_, {QFileInfo(path).absoluteFilePath()}).bytesAfter;
    }
}

}  // namespace qv
