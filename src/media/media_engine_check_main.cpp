// The media engine check's helper process: loads the engine's library, with
// everything it depends on, and its entry points; prints the library's file
// on success, or why it failed (exit status 1). It exits without unloading,
// so what the libraries' constructors allocated goes with the process.
#include <cstdio>

#include "media/mpv_library.h"

int main() {
    const qv::MpvApi& engine = qv::mpvLibrary();
    if (!engine.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", engine.error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%s\n", qv::mpvLibraryFile().toLocal8Bit().constData());
    return 0;
}
