#pragma once

#include <QString>
#include <memory>

class QQmlEngine;

namespace qv::ui {
class ChatPageFactory;
}

namespace qv::app {

// Once per process, before the first view loads: the services that live as
// long as the process, bound to each other and to the connection and the
// store in the order they depend on each other, the pages registered, the
// page services installed on the engine that shows the window, and the
// chat page made by that engine.
void wireProcess(QQmlEngine* engine);

// The chat page that opening a conversation shows (list, toasts, banner),
// made by the engine that shows the window; once per engine.
std::shared_ptr<ui::ChatPageFactory> bindChatPage(QQmlEngine* engine);

// The WebSocket base of the bundled local server for an API base URL on a
// loopback host (its real-time side listens on the next port, under the
// path its node list names); empty for any other URL.
QString localRealtimeBase(const QString& apiBaseUrl);

}  // namespace qv::app
