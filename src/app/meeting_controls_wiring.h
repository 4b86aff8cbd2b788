#pragma once

namespace qv::app {

// The meetings' host controls (mute and link-mic) bound to the socket and
// the stored own user.
void wireMeetingControls();

}  // namespace qv::app
