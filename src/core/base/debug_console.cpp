/*
 * Sends console lines through one print function shared by the process, with standard error as the
 * fallback when none is set or the function throws.
 */
#include "core/base/debug_console.h"

#include <cstdio>

namespace qv {
namespace {

DebugPrintFn& printSlot() {
    static DebugPrintFn fn;
    return fn;
}

}  // namespace

void defaultDebugConsolePrint(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
}

void debugConsolePrint(const QString& line) {
    const DebugPrintFn& fn = printSlot();
    try {
        if (fn) {
            fn(line);
        } else {
            defaultDebugConsolePrint(line);
        }
    } catch (...) {
        // A broken print target must not take the caller down with it.
        defaultDebugConsolePrint(line);
    }
}

// The result is never empty: with nothing set before, it is the default printer, so passing it
// back in restores the earlier output.
DebugPrintFn setDebugConsolePrint(DebugPrintFn fn) {
    DebugPrintFn previous = std::move(printSlot());
    printSlot() = std::move(fn);
    if (!previous) {
        previous = defaultDebugConsolePrint;
    }
    return previous;
}

}  // namespace qv
