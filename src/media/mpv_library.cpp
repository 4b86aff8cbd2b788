#include "media/mpv_library.h"

#include <QLibrary>
#include <type_traits>

namespace qv {

const MpvApi& mpvLibrary() {
    static const MpvApi api = [] {
        MpvApi a;
        a.library = new QLibrary(QStringLiteral("mpv"), 2);
        if (!a.library->load()) {
            a.error = QStringLiteral("the media engine library could not be loaded: ") + a.library->errorString();
            return a;
        }
        bool complete = true;
        auto resolve = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(a.library->resolve(name));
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
        if (!complete) {
            a.error = QStringLiteral("the media engine library lacks an entry point");
        }
        return a;
    }();
    return api;
}

}  // namespace qv
