/*
 * Appends log records to daily files and keeps the folder small. write() prepares path and bytes
 * on the caller's side, then queues the file work; the serial queue runs appends, size capping and
 * age cleanup one after another. The queued work uses copies and returns its messages, so the
 * writer's fields are changed and the console is used only in the coroutines around it. Those take
 * a life token before suspending and check it afterwards, because the writer may be gone by then.
 * The first write() or filesInRange() triggers init().
 */
#include "core/logging/log_file_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/log_line.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/sdk_paths.h"

namespace qv {
namespace {

struct AppendResult {
    QString error;  // empty: the append succeeded
    QStringList messages;
};

// Runs on the queue, so it touches no writer fields and returns failures as text. The inner block
// closes the file before the size cap measures and perhaps truncates it.
AppendResult appendLine(const QString& path, const QByteArray& bytes, const QString& folder, const QString& tag) {
    AppendResult result;
    {
        QFile file(path);
        // Unbuffered: the whole line goes out in one write on an O_APPEND
        // descriptor, so another writer's line cannot land inside it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            result.error = QStringLiteral("cannot open ") + path + QStringLiteral(": ") + file.errorString();
            return result;
        }
        const qint64 written = file.write(bytes);
        // Catches both -1 and a short write, such as on a full disk.
        if (written != bytes.size()) {
            result.error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
            return result;
        }
    }
    result.messages = LogFileWriter::enforceTotalSize(folder, path, tag);
    return result;
}

QStringList cleanupFolder(const QString& folder, qint64 cutoffMs, const QString& tag) {
    QDir dir(folder);
    if (!dir.exists()) {
        return {};
    }
    // Only the client's own daily files: the folder may hold anything else a
    // user or another tool put there.
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("im_*.log")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid()) {
            return {QStringLiteral("[") + tag + QStringLiteral("] cleanup failed: cannot read the time of ") +
                    entry.filePath()};
        }
        // Strictly older: with a retention of 259,200,000 ms, a file exactly that old is kept.
        if (modified.toMSecsSinceEpoch() < cutoffMs) {
            QFile::remove(entry.filePath());  // a failed deletion is ignored
        }
    }
    return {};
}

}  // namespace

QString defaultLogFolder() { return supportDirectory() + QStringLiteral("/logs"); }

LogFileWriter::LogFileWriter(Options options)
    : options_(std::move(options)), queue_(options_.tag + QStringLiteral("Queue")) {}

LogFileWriter::~LogFileWriter() {
    // The guard goes first, so that a coroutine resuming from now on leaves the fields alone; then
    // the work already queued is allowed to finish.
    guard_.reset();
    queue_.drain();
}

QString LogFileWriter::message(const QString& text) const {
    return QStringLiteral("[") + options_.tag + QStringLiteral("] ") + text;
}

QString LogFileWriter::dailyFileName(qint64 epochMs, const QString& accountKey) {
    return QStringLiteral("im_") + QDateTime::fromMSecsSinceEpoch(epochMs).toString(QStringLiteral("yyyy-MM-dd")) +
           (accountKey.isEmpty() ? QString() : QStringLiteral("_u") + accountKey) + QStringLiteral(".log");
}

// "42" stays "42", while "a_b" becomes "x615f62". The hex form has only letters and digits, which
// the pattern in isFileOfAccount() requires of a key.
QString LogFileWriter::keyForAccount(const QString& userId) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    if (userId.isEmpty()) return {};
    if (plain.match(userId).hasMatch()) return userId;
    return QStringLiteral("x") + QString::fromLatin1(userId.toUtf8().toHex());
}

bool LogFileWriter::isFileOfAccount(const QString& fileName, const QString& accountKey) {
    // "im_" + 10 characters of the date, then ".log" or "_u<key>.log".
    static const QRegularExpression daily(QStringLiteral("^im_\\d{4}-\\d{2}-\\d{2}(?:_u([A-Za-z0-9]+))?\\.log$"));
    const QRegularExpressionMatch m = daily.match(fileName);
    if (!m.hasMatch()) return false;
    // No captured key means a process-wide file. For the key "42", names ending in "_u42.log"
    // match and "_u7.log" does not; with an empty key only process-wide files do.
    const QString key = m.captured(1);
    return key.isEmpty() || key == accountKey;
}

// Takes effect when write() next builds a path; lines already queued keep the file they were
// given.
void LogFileWriter::setAccount(const QString& userId) { accountKey_ = keyForAccount(userId); }

QString LogFileWriter::todayFile() const {
    // Must be spelled as listLogFilesIn() spells it, since enforceTotalSize() recognises the
    // current file by comparing the path strings.
    return folder_ + QLatin1Char('/') + dailyFileName(Clock::instance().nowMs(), accountKey_);
}

QVariantMap LogFileWriter::status() const {
    return {{QStringLiteral("degraded"), degraded_},
            {QStringLiteral("currentFile"), currentFile_ ? QVariant(*currentFile_) : QVariant::fromValue(nullptr)}};
}

// Contains no co_await, so it runs to its end within the call and the flags are settled when the
// caller continues. A failure leaves initialised_ false, so the next write() tries again and a
// success clears degraded_. Once initialised, it returns early and cannot undo a degradation
// caused by failed appends.
QCoro::Task<void> LogFileWriter::init() {
    if (initialised_) {
        co_return;
    }
    try {
        if (options_.requireSdk) {
            ChatSdk::instance();
        }
        const QString folder = options_.folder();
        if (folder.isEmpty()) {
            throw std::runtime_error("no log folder");
        }
        folder_ = folder;
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error(("cannot create " + folder).toStdString());
        }
        initialised_ = true;
        degraded_ = false;
        failures_ = 0;
    } catch (...) {
        degraded_ = true;
        debugConsolePrint(message(QStringLiteral("init failed: ") + describeException(std::current_exception())));
        co_return;
    }
    // Not awaited, so init() does not wait for deletions. The task starts at once, however, and
    // its work enters the queue ahead of the append that triggered init().
    spawn(cleanup(), options_.tag + QStringLiteral(" cleanup"));
}

QCoro::Task<void> LogFileWriter::cleanup() {
    if (folder_.isEmpty()) {
        co_return;
    }
    auto alive = guard_.token();
    const qint64 cutoff = Clock::instance().nowMs() - kRetentionMs;
    // Enqueued, not run(): GCC 12 destroys a capturing lambda passed by
    // value into a coroutine twice.
    auto done =
        queue_.enqueue([folder = folder_, cutoff, tag = options_.tag] { return cleanupFolder(folder, cutoff, tag); });
    QStringList messages;
    try {
        messages = co_await done;
    } catch (const QueueClosedError&) {
        co_return;  // the writer is going away
    }
    if (!alive) {
        co_return;
    }
    for (const QString& m : messages) {
        debugConsolePrint(m);
    }
}

// Takes the record by value, because the coroutine can outlive the caller's reference.
QCoro::Task<void> LogFileWriter::write(LogRecord record) {
    auto alive = guard_.token();
    if (!initialised_) {
        co_await init();
        if (!alive) {
            co_return;
        }
    }
    // Tested after init(), which sets both fields.
    if (degraded_ || folder_.isEmpty()) {
        co_return;
    }
    QString path;
    QByteArray bytes;
    try {
        path = todayFile();
        currentFile_ = path;
        bytes = formatLogFileLine(record).toUtf8() + '\n';
    } catch (...) {
        ++failures_;
        debugConsolePrint(message(QStringLiteral("append failed (") + QString::number(failures_) +
                                  QStringLiteral("): ") + describeException(std::current_exception())));
        co_return;
    }
    // Once the writer is initialised nothing suspends before this point, so lines enter the queue
    // in the order of the write() calls.
    auto done = queue_.enqueue(
        [path, bytes, folder = folder_, tag = options_.tag] { return appendLine(path, bytes, folder, tag); });
    AppendResult result;
    try {
        result = co_await done;
    } catch (const QueueClosedError&) {
        co_return;  // the writer is going away
    }
    if (!alive) {
        co_return;
    }
    for (const QString& m : result.messages) {
        debugConsolePrint(m);
    }
    if (result.error.isEmpty()) {
        // Only failures in a row count: fail, fail, success, fail leaves the counter at 1.
        failures_ = 0;
        co_return;
    }
    ++failures_;
    debugConsolePrint(
        message(QStringLiteral("append failed (") + QString::number(failures_) + QStringLiteral("): ") + result.error));
    // At least, not equal: formatting failures above also raise the counter but do not test it, so
    // after three of them the first failed append arrives here with 4.
    if (failures_ >= kFailuresBeforeDegrading) {
        degraded_ = true;
        debugConsolePrint(message(QStringLiteral("degraded to console-only")));
    }
}

QCoro::Task<QStringList> LogFileWriter::filesInRange(int days) {
    try {
        if (!initialised_) {
            auto start = init();
            co_await std::move(start);
        }
        if (folder_.isEmpty()) {
            co_return QStringList();
        }
        // The cast makes the product 64-bit; in a 32-bit int it would overflow from 25 days on
        // (2,160,000,000 ms).
        const qint64 cutoff = Clock::instance().nowMs() - qint64(days) * 24 * 60 * 60 * 1000;
        QStringList out;
        for (const QString& file : listLogFilesIn(folder_)) {
            const QFileInfo info(file);
            if (!isFileOfAccount(info.fileName(), accountKey_)) continue;
            if (info.lastModified().toMSecsSinceEpoch() > cutoff) {
                out.append(file);
            }
        }
        // Sorts by character code, so within a day the process-wide file precedes the account's,
        // as "." sorts before "_".
        out.sort();
        co_return out;
    } catch (...) {
        debugConsolePrint(
            message(QStringLiteral("filesInRange failed: ") + describeException(std::current_exception())));
        co_return QStringList();
    }
}

QStringList LogFileWriter::listLogFiles() const { return listLogFilesIn(folder_); }

QStringList LogFileWriter::listLogFilesIn(const QString& folder) {
    // An empty path would make QDir look into the current directory.
    if (folder.isEmpty()) {
        return {};
    }
    QDir dir(folder);
    if (!dir.exists()) {
        return {};
    }
    QStringList out;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("im_*.log")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        out.append(entry.filePath());
    }
    return out;
}

// Deletes from the oldest name onwards until the total fits, whichever account a file belongs to,
// and spares todayFile. With 9, 8 and 6 MiB the sum is 23; removing the first leaves 14 and the
// loop stops. A file that cannot be removed still counts, so the next one is tried.
QStringList LogFileWriter::enforceTotalSize(const QString& folder, const QString& todayFile, const QString& tag) {
    QStringList messages;
    try {
        const QStringList files = listLogFilesIn(folder);
        qint64 total = 0;
        for (const QString& f : files) {
            total += QFileInfo(f).size();
        }
        if (total <= kTotalSizeCap) {
            return messages;
        }
        for (const QString& f : files) {
            if (total <= kTotalSizeCap) {
                return messages;
            }
            if (f == todayFile) {
                continue;
            }
            const QFileInfo info(f);
            if (!info.exists()) {
                continue;
            }
            const qint64 length = info.size();
            if (QFile::remove(f)) {
                total -= length;
            }
        }
        // Reached when the deletions were not enough, for example when today's file alone holds 21
        // MiB. It is then emptied, including the line just appended.
        if (total > kTotalSizeCap && QFile::exists(todayFile)) {
            QFile today(todayFile);
            if (!today.open(QIODevice::WriteOnly | QIODevice::Truncate) || !today.flush()) {
                messages.append(QStringLiteral("[") + tag + QStringLiteral("] truncate today failed: ") +
                                today.errorString());
            }
        }
    } catch (...) {
        messages.append(QStringLiteral("[") + tag + QStringLiteral("] enforceTotalSize failed: ") +
                        describeException(std::current_exception()));
    }
    return messages;
}

// Returns without waiting for the append. The writer is held by reference and must outlive the
// sink.
void FileLogSink::write(const LogRecord& record) { spawn(writer_.write(record), QStringLiteral("file sink")); }

}  // namespace qv
