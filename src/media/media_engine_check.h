#pragma once

#include <QString>

namespace qv {

// The boot's check of the media engine: that its library, with everything
// it depends on, loads and has every entry point the client uses. It runs
// in a helper process (the program named helperPath), so that the engine's
// ~190 libraries are loaded and relocated there and never here: a session
// that plays nothing would otherwise carry some 30 MiB of them, and
// unloading them again would leak what their constructors allocated. The
// first voice or video played loads the engine in this process for good.
//
// The check takes 100 to 300 ms, so with a noteFile the engine file found
// to load is noted there, and a later check that finds the same file and
// needs the same entry points answers without the helper.
//
// Waits for the helper. Empty when the engine loads; otherwise why not.
QString checkMediaEngine(const QString& helperPath, const QString& noteFile);

}  // namespace qv
