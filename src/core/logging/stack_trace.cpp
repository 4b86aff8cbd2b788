/*
 * Reads the return addresses of the calling thread and turns them into lines of text.
 */
#include "core/logging/stack_trace.h"

#include <QStringList>
#include <cstdlib>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define QV_HAVE_EXECINFO 1
#endif

namespace qv {

QString currentStackTrace(int skipFrames) {
#ifdef QV_HAVE_EXECINFO
    void* frames[32];
    const int count = ::backtrace(frames, 32);
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols) {
        return {};
    }
    QStringList lines;
    // Frame 0 is this function; skipFrames of 1 also drops its direct caller.
    for (int i = 1 + skipFrames; i < count; ++i) {
        lines.append(QString::fromLocal8Bit(symbols[i]));
    }
    // The strings share this one allocation and are not freed singly.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    Q_UNUSED(skipFrames);
    return {};
#endif
}

}  // namespace qv
