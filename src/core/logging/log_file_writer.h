#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "core/base/serial_queue.h"
#include "core/logging/log_record.h"

namespace qv {

// The log folder the client owns: "<application support>/logs". Nothing but
// the client's own files is ever deleted there.
QString defaultLogFolder();

// Writes records as lines into one file per local calendar day,
// "im_yyyy-MM-dd.log", in the log folder; while an account is signed in,
// into that account's file of the day, "im_yyyy-MM-dd_u<key>.log", so that
// one account's lines never travel with another's. Each append opens, writes the whole
// line in one write and closes, on this writer's own queue, so its lines keep
// their order and lines of two writers sharing a file interleave but never
// tear. After every append the im_ files are held to 20 MiB in total; at init
// im_ files older than 3 days are deleted. The third failed append in a row
// turns the writer to console-only for the rest of the process.
class LogFileWriter {
public:
    static constexpr qint64 kTotalSizeCap = 20LL * 1024 * 1024;
    static constexpr qint64 kRetentionMs = 72LL * 60 * 60 * 1000;
    static constexpr int kFailuresBeforeDegrading = 3;

    struct Options {
        QString tag;              // "FileSink": names the writer in its messages
        bool requireSdk = false;  // init fails before ChatSdk::initialize
        std::function<QString()> folder = defaultLogFolder;
    };

    explicit LogFileWriter(Options options);
    virtual ~LogFileWriter();
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    // Completes when this record's append has finished (or was skipped).
    QCoro::Task<void> write(LogRecord record);
    QCoro::Task<void> init();
    // Deletes im_ files last modified more than 3 days ago.
    QCoro::Task<void> cleanup();

    // The im_*.log files of the folder, by name: the oldest day first.
    QStringList listLogFiles() const;
    // The writer's own daily files (im_*.log, never other files of the
    // folder) last modified within the given days, by full path: the
    // process-wide ones and those of the account signed in now, never
    // another account's; inits the writer first. None on any failure
    // (printed).
    QCoro::Task<QStringList> filesInRange(int days);
    // The account whose lines follow (empty: none signed in).
    void setAccount(const QString& userId);
    QString accountKey() const { return accountKey_; }
    // The daily file for today's local date (by Clock::instance()).
    QString todayFile() const;

    bool initialised() const { return initialised_; }
    bool degraded() const { return degraded_; }
    std::optional<QString> currentFile() const { return currentFile_; }
    QString folder() const { return folder_; }
    // {"degraded": bool, "currentFile": path or null}
    QVariantMap status() const;

    // Blocks until the queued file work has run (tests, shutdown).
    void drain() { queue_.drain(); }

    static QString dailyFileName(qint64 epochMs, const QString& accountKey = {});
    // A user id as it may stand in a file name: itself when it holds only
    // ASCII letters and digits, else "x" and the hex of its UTF-8 bytes.
    static QString keyForAccount(const QString& userId);
    // Whether a daily file's name is process-wide or of the account's key.
    static bool isFileOfAccount(const QString& fileName, const QString& accountKey);
    static QStringList listLogFilesIn(const QString& folder);
    // The size cap after a write into todayFile; answers the messages to
    // print (it runs off the UI thread).
    static QStringList enforceTotalSize(const QString& folder, const QString& todayFile, const QString& tag);

private:
    QString message(const QString& text) const;

    Options options_;
    QString folder_;
    bool initialised_ = false;
    bool degraded_ = false;
    int failures_ = 0;
    std::optional<QString> currentFile_;
    QString accountKey_;
    SerialQueue queue_;
    LifeGuard guard_;
};

// A LogSink named "file" that hands each record to a writer without waiting.
class FileLogSink final : public LogSink {
public:
    explicit FileLogSink(LogFileWriter& writer) : writer_(writer) {}
    QString name() const override { return QStringLiteral("file"); }
    void write(const LogRecord& record) override;

private:
    LogFileWriter& writer_;
};

}  // namespace qv
