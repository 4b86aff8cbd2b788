#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/db/db_handle.h"

namespace qv {

class ImDatabase;

// Rows removed by one clean-up.
struct UserCacheCleanupResult {
    qint64 msgs = 0;
    qint64 readCache = 0;
    qint64 members = 0;
    qint64 pending = 0;

    QString toString() const;
    bool operator==(const UserCacheCleanupResult&) const = default;
};

// Keeps a user's database bounded: old messages beyond the newest 50 of
// each conversation, group rows of conversations that no longer exist and
// outbox rows that failed long ago are removed, and the file is compacted
// after it grew past 200 MB. Reports on the debug console ("[CacheMaintenance]
// ...") and never fails its caller. Holds no state between runs.
class CacheMaintenance {
public:
    static constexpr int kDefaultDays = 90;
    static constexpr int kAggressiveDays = 30;
    static constexpr int kKeepNewestPerConversation = 50;
    static constexpr int kFailedOutboxDays = 7;
    static constexpr double kSizeThresholdMb = 200.0;

    using DatabaseGetter = std::function<QCoro::Task<std::shared_ptr<db::DbHandle>>()>;
    // The size of the file at a path; nullopt when it does not exist.
    using FileSizeProbe = std::function<std::optional<qint64>(const QString& path)>;
    using FolderGetter = std::function<QString()>;

    CacheMaintenance(DatabaseGetter database, FileSizeProbe fileSize, FolderGetter dbFolder);
    // On the store's connection, the real file system and its folder.
    static CacheMaintenance forDatabase(ImDatabase& database);

    QCoro::Task<UserCacheCleanupResult> cleanup(int days = kDefaultDays);
    QCoro::Task<void> vacuum();
    QCoro::Task<void> checkAndAutoClean(QString userId);
    // One maintenance run: the default clean-up and, without waiting for
    // it, the size check of the user's file.
    void runOnce(const QString& userId);

private:
    DatabaseGetter database_;
    FileSizeProbe fileSize_;
    FolderGetter dbFolder_;
};

}  // namespace qv
