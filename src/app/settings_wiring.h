#pragma once

namespace qv::app {

// The Me tab as home tab 3, the pages it and the settings page open by
// name (its own and the account feature's), and the desktop's save dialog
// for the avatar viewer.
void wireSettingsPages();

}  // namespace qv::app
