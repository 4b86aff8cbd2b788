#pragma once

namespace qv::app {

// The feedback page's picker and uploads, and the update check with its
// forced-update prompt.
void wireMaintenance();

}  // namespace qv::app
