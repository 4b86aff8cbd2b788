#pragma once

namespace qv::ui {

// The application's lifecycle as services observe it. On the desktop the
// active window is resumed, an inactive one inactive, and a window hidden to
// the tray or minimised paused.
enum class AppLifecycleState { resumed, inactive, paused, hidden, detached };

}  // namespace qv::ui
