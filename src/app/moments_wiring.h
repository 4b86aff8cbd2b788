#pragma once

namespace qv::app {

// The home shell's moments badge bound to the moments service, and what
// that service needs of the account (the cover's profile update) and of the
// desktop (the picture picker).
void wireMoments();

}  // namespace qv::app
