#pragma once

namespace qv::app {

// The meeting's in-room services (chat, reactions, raised hands) bound to
// the socket, the signed-in user's id and the meeting's roads out.
void wireMeetingInteractions();

}  // namespace qv::app
