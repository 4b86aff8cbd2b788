#pragma once

namespace qv::app {

// The maintenance pages (run log, my files, feedback) registered under
// their names, and the feedback page's picker and uploads.
void wireMaintenance();

}  // namespace qv::app
