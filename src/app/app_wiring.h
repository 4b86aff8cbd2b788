#pragma once

#include <QString>

class QQmlEngine;

namespace qv::app {

// The SDK wiring step of the client: the SDK initialised, the REST client
// bound to it, the hook records filled with the WebSocket client and the
// store, the account code bound to them and to the root view. Safe to run
// more than once (the start-up runs it twice).
void wireApplication();

// The chat page that opening a conversation shows (list, toasts, banner),
// made by the engine that shows the window.
void bindChatPage(QQmlEngine* engine);

// With QUORVANE_OPENED_URLS naming a file, web addresses the user opens are
// appended to it, one a line, instead of going to the system: the app
// tests read what a tap opened without a browser.
void recordOpenedUrlsIfAsked();

// The WebSocket base of the bundled local server for an API base URL on a
// loopback host (its real-time side listens on the next port, under the
// path its node list names); empty for any other URL.
QString localRealtimeBase(const QString& apiBaseUrl);

}  // namespace qv::app
