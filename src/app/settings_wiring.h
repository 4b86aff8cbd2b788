#pragma once

namespace qv::app {

// The desktop's save dialog for the avatar viewer and the picture viewer.
void wireSettingsPages();

}  // namespace qv::app
