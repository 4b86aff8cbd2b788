#pragma once

namespace qv::app {

// The meeting session bound to the socket, the navigator, the toasts, the
// devices, the call service's hold on the engine and the chat's cards.
void wireMeetings();

}  // namespace qv::app
