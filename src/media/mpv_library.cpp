/*
 * Loads libmpv at run time and hands out its functions as one table of pointers. A single list of
 * slots and symbol names feeds both the resolving and the check's note, so the two cover the same
 * functions. The table is built on first request and then shared; a failure is kept as error text,
 * which callers test before using a pointer.
 */
#include "media/mpv_library.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>
#include <type_traits>

namespace qv {

namespace {

// Calls f(slot, name) for every entry point.
template <typename F>
void forEachEntryPoint(MpvApi& a, F&& f) {
    f(a.create, "mpv_create");
    f(a.set_option_string, "mpv_set_option_string");
    f(a.initialize, "mpv_initialize");
    f(a.terminate_destroy, "mpv_terminate_destroy");
    f(a.observe_property, "mpv_observe_property");
    f(a.set_wakeup_callback, "mpv_set_wakeup_callback");
    f(a.command, "mpv_command");
    f(a.error_string, "mpv_error_string");
    f(a.wait_event, "mpv_wait_event");
    f(a.set_property_string, "mpv_set_property_string");
    f(a.set_property, "mpv_set_property");
    f(a.render_context_create, "mpv_render_context_create");
    f(a.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    f(a.render_context_render, "mpv_render_context_render");
    f(a.render_context_free, "mpv_render_context_free");
}

// Fills every entry point from a loaded library; false when one is missing.
bool resolveEntryPoints(QLibrary& library, MpvApi& a) {
    bool complete = true;
    forEachEntryPoint(a, [&](auto& slot, const char* name) {
        // The slot comes in as a reference, which is stripped to get the function pointer type for
        // the cast. A missing name leaves null here and the rest are still tried.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        complete = complete && slot != nullptr;
    });
    return complete;
}

// The names of the entry points this build needs, for the check's note: a
// build that needs another one checks the library again.
QByteArray entryPointNames() {
    MpvApi unused;
    QByteArray names;
    forEachEntryPoint(unused, [&](auto&, const char* name) {
        if (!names.isEmpty()) names += ' ';
        names += name;
    });
    return names;
}

}  // namespace

const MpvApi& mpvLibrary() {
    // Initialised once even when several threads ask together. A failed load is kept too and not
    // tried again while the process runs.
    static const MpvApi api = [] {
        MpvApi a;
        a.library = new QLibrary(QStringLiteral("mpv"), 2);
        if (!a.library->load()) {
            a.error = QStringLiteral("the media engine library could not be loaded: ") + a.library->errorString();
        } else if (!resolveEntryPoints(*a.library, a)) {
            a.error = QStringLiteral("the media engine library lacks an entry point");
        }
        return a;
    }();
    return api;
}

QString mpvLibraryFile() {
    const MpvApi& api = mpvLibrary();
    Dl_info where{};
    // The error is tested first because create may be null after a failed load.
    if (!api.error.isEmpty() || !dladdr(reinterpret_cast<void*>(api.create), &where) || !where.dli_fname) {
        return {};
    }
    return QString::fromLocal8Bit(where.dli_fname);
}

QByteArray mpvCheckNote(const QString& libraryFile) {
    const QFileInfo info(libraryFile);
    if (libraryFile.isEmpty() || !info.isFile()) {
        return {};
    }
    // An engine file replaced by one of another size or time gives a different note.
    return libraryFile.toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n' + entryPointNames();
}

}  // namespace qv
