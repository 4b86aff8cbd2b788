#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/base/clock.h"
#include "core/base/debug_console.h"

namespace qv {

// The start-up file of the process entry: "quorvane_startup_<pid>.log" in the
// user's private temporary folder. While attached (the first 30 s of the
// process) it mirrors every debug console line and takes the FATAL lines of
// the error hooks. Its own failures are never reported. Lines are redacted
// like log fields.
class StartupFileLog {
public:
    static constexpr qint64 kMirrorMs = 30'000;

    static StartupFileLog& instance();

    // folder: where the file goes (default: the private temporary folder).
    explicit StartupFileLog(std::function<QString()> folder = {});
    ~StartupFileLog();
    StartupFileLog(const StartupFileLog&) = delete;
    StartupFileLog& operator=(const StartupFileLog&) = delete;

    // Writes the attach line (replacing an old file of the same name), then
    // mirrors the debug console for 30 s. Without a usable folder the process
    // has no start-up file.
    void attach();
    void mirror(const QString& text);
    // "FATAL: " + error, then the stack trace ("null" when there is none).
    void writeFatal(const QString& error, const std::optional<QString>& stackTrace);
    void detach();

    bool attached() const { return !file_.isEmpty(); }
    QString path() const { return file_; }

    static QString fileName(qint64 pid);

private:
    void append(const QString& text, bool flush);

    std::function<QString()> folder_;
    QString file_;
    std::optional<DebugPrintFn> savedPrint_;
    Timer detachTimer_;
};

}  // namespace qv
