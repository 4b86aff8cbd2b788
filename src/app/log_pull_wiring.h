#pragma once

#include "core/boot/logger_wiring.h"
#include "core/logging/local_state_snapshotter.h"

namespace qv {
class ImDatabase;
class WsClient;
}  // namespace qv

namespace qv::app {

// The loggers' wiring over the real-time client and the store: pull-log
// messages go out through the client, the client is handed the process's
// executor for its pull commands, and the local-state snapshot reads both.
LoggerWiring loggerWiringFor(WsClient& ws, ImDatabase& db);

// What the snapshot reads over the given store and WebSocket client. The
// credentials are only read: never moved between stores nor handed to the
// HTTP client.
std::shared_ptr<LocalStateSources> localStateSources(ImDatabase& db, WsClient& ws);

}  // namespace qv::app
