#include "media/mpv_library.h"

#include <QLibrary>
#include <memory>
#include <type_traits>

namespace qv {

namespace {

const QString kLoadFailed = QStringLiteral("the media engine library could not be loaded: ");
const QString kEntryPointMissing = QStringLiteral("the media engine library lacks an entry point");

// Fills every entry point from a loaded library; false when one is missing.
bool resolveEntryPoints(QLibrary& library, MpvApi& a) {
    bool complete = true;
    auto resolve = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library.resolve(name));
        complete = complete && slot != nullptr;
    };
    resolve(a.create, "mpv_create");
    resolve(a.set_option_string, "mpv_set_option_string");
    resolve(a.initialize, "mpv_initialize");
    resolve(a.terminate_destroy, "mpv_terminate_destroy");
    resolve(a.observe_property, "mpv_observe_property");
    resolve(a.set_wakeup_callback, "mpv_set_wakeup_callback");
    resolve(a.command, "mpv_command");
    resolve(a.error_string, "mpv_error_string");
    resolve(a.wait_event, "mpv_wait_event");
    resolve(a.set_property_string, "mpv_set_property_string");
    resolve(a.set_property, "mpv_set_property");
    resolve(a.render_context_create, "mpv_render_context_create");
    resolve(a.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    resolve(a.render_context_render, "mpv_render_context_render");
    resolve(a.render_context_free, "mpv_render_context_free");
    return complete;
}

QLibrary* newEngineLibrary() { return new QLibrary(QStringLiteral("mpv"), 2); }

}  // namespace

const MpvApi& mpvLibrary() {
    static const MpvApi api = [] {
        MpvApi a;
        a.library = newEngineLibrary();
        if (!a.library->load()) {
            a.error = kLoadFailed + a.library->errorString();
        } else if (!resolveEntryPoints(*a.library, a)) {
            a.error = kEntryPointMissing;
        }
        return a;
    }();
    return api;
}

bool mpvLibraryLoads(QString* error) {
    std::unique_ptr<QLibrary> library(newEngineLibrary());
    QString failure;
    if (!library->load()) {
        failure = kLoadFailed + library->errorString();
    } else {
        MpvApi probe;
        if (!resolveEntryPoints(*library, probe)) {
            failure = kEntryPointMissing;
        }
        // Only the loader's constructors have run, no engine code: the
        // library can go again. Where a player has loaded it already this
        // only drops this handle's count.
        library->unload();
    }
    if (error) {
        *error = failure;
    }
    return failure.isEmpty();
}

}  // namespace qv
