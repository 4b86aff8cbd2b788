/*
 * Keeps a text file of one process's start-up output. attach() creates the file, puts mirror() in
 * place of the debug console's print function and arms a timer that calls detach(). In between,
 * console lines go to both the earlier print function and the file, and writeFatal() adds error
 * records. append() writes only while file_ is set, so records sent before attach() or after
 * detach() are dropped.
 */
#include "core/boot/startup_file_log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "core/logging/log_line.h"
#include "core/logging/log_redactor.h"
#include "core/sdk/sdk_paths.h"
#include "platform/platform.h"

#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace qv {
namespace {

QString nowText() { return formatLocalTimestamp(QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs())); }

}  // namespace

StartupFileLog& StartupFileLog::instance() {
    static StartupFileLog* log = new StartupFileLog();  // lives for the process
    return *log;
}

StartupFileLog::StartupFileLog(std::function<QString()> folder) : folder_(std::move(folder)) {
    if (!folder_) {
        // The user's private temporary folder: a predictable name in a
        // shared folder could be taken over by another local user.
        folder_ = [] { return temporaryDirectory(); };
    }
}

// The print function and the timer callback both capture this object, so they must be undone
// before it goes.
StartupFileLog::~StartupFileLog() { detach(); }

QString StartupFileLog::fileName(qint64 pid) {
    return QStringLiteral("quorvane_startup_") + QString::number(pid) + QStringLiteral(".log");
}

void StartupFileLog::attach() {
    if (attached()) {
        return;
    }
    try {
        const QString dir = folder_();
        if (dir.isEmpty()) {
            return;
        }
        const qint64 pid = platform::Platform::instance().processes().currentPid();
        const QString path = dir + QLatin1Char('/') + fileName(pid);
        // Opening for writing follows a link and would truncate the file it points to; remove()
        // deletes the link itself.
        if (QFileInfo(path).isSymLink()) {
            QFile::remove(path);
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return;
        }
        const QByteArray line = (QLatin1Char('[') + nowText() + QStringLiteral("] startup logger attached (pid=") +
                                 QString::number(pid) + QStringLiteral(")\n"))
                                    .toUtf8();
        // file_ is still empty here, so a file that cannot take its first line is never used and
        // the console stays as it was.
        if (file.write(line) != line.size() || !file.flush()) {
            return;
        }
#if __has_include(<unistd.h>)
        ::fsync(file.handle());
#endif
        file_ = path;
        savedPrint_ = setDebugConsolePrint([this](const QString& text) { mirror(text); });
        detachTimer_ = Clock::instance().singleShot(kMirrorMs, [this] { detach(); });
    } catch (...) {
        // No start-up file for this process.
    }
}

// Opens and closes the file on each call, so no handle is kept between lines. With flush the text
// is also synced to disk where fsync exists, so that it outlasts a crash right after.
void StartupFileLog::append(const QString& text, bool flush) {
    if (file_.isEmpty()) {
        return;
    }
    try {
        QFile file(file_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return;
        }
        file.write(text.toUtf8());
        if (flush) {
            file.flush();
#if __has_include(<unistd.h>)
            ::fsync(file.handle());
#endif
        }
    } catch (...) {
    }
}

// The earlier print function gets the text as it came; the file's copy is redacted. Printing to
// the debug console from here would call mirror() again.
void StartupFileLog::mirror(const QString& text) {
    if (savedPrint_ && *savedPrint_) {
        (*savedPrint_)(text);
    }
    append(QLatin1Char('[') + nowText() + QStringLiteral("] ") + LogRedactor::redactString(text) + QLatin1Char('\n'),
           false);
}

void StartupFileLog::writeFatal(const QString& error, const std::optional<QString>& stackTrace) {
    // Without a trace the second line reads "null", so a record has a line after its error either
    // way.
    append(QLatin1Char('[') + nowText() + QStringLiteral("] FATAL: ") + LogRedactor::redactString(error) +
               QLatin1Char('\n') + (stackTrace ? LogRedactor::redactString(*stackTrace) : QStringLiteral("null")) +
               QLatin1Char('\n'),
           true);
}

// Can run twice, by the timer and then the destructor: savedPrint_ is empty the second time, so a
// print function installed since is left alone.
void StartupFileLog::detach() {
    detachTimer_.cancel();
    if (savedPrint_) {
        setDebugConsolePrint(*savedPrint_);
        savedPrint_.reset();
    }
    file_.clear();
}

}  // namespace qv
