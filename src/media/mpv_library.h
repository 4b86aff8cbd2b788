#pragma once

#include <QString>

#include <mpv/client.h>
#include <mpv/render_gl.h>

class QLibrary;

namespace qv {

// The media engine's entry points. The engine is loaded on first use (the
// first voice or video played; the boot only checks it in a helper process,
// media_engine_check.h) rather than linked: with its codec, filter and
// output libraries it maps close to two hundred libraries, which would
// otherwise all be loaded and relocated before the first window.
struct MpvApi {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_set_property_string) set_property_string = nullptr;
    decltype(&::mpv_set_property) set_property = nullptr;
    // Drawing the picture into the views' own OpenGL frame buffers.
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    QLibrary* library = nullptr;  // never unloaded: the engine's threads may outlive any owner here
    QString error;                // empty once every entry point is resolved
};

// Loads the engine once; error() of the result says why it cannot be used.
const MpvApi& mpvLibrary();

// The file the engine was loaded from (empty when it could not be loaded):
// loads the engine like mpvLibrary().
QString mpvLibraryFile();

// The boot check's note of an engine file found to load: its path, size,
// modification time and the entry points this build needs, one a line.
// Empty when the file is not there.
QByteArray mpvCheckNote(const QString& libraryFile);

// Where a handle exists, mpvLibrary() succeeded: the entry points are set.
inline const MpvApi& mpv() { return mpvLibrary(); }

}  // namespace qv
