#pragma once

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include "core/logging/local_state_snapshotter.h"

namespace qv {

class ApiClient;
class ImDatabase;
class LogFileWriter;
class StartupDiagnostics;
class WsClient;

// The parts the loggers' wiring joins; each null member means the
// process's own.
struct LogPullWiring {
    WsClient* ws = nullptr;
    ApiClient* api = nullptr;
    ImDatabase* db = nullptr;
    LogFileWriter* fileSink = nullptr;
    StartupDiagnostics* diagnostics = nullptr;
};

// The boot step "im_logger.wire_up": the daily file sink, the stored level
// raise, the session header's provider, the process's log-pull executor
// (sending over the WebSocket, uploading through the HTTP client), the
// crash-loop record, the local-state snapshotter, the resume of pulls a
// previous run left pending, and the session header. Its parts print their
// failures; they never fail the step.
QCoro::Task<void> wireUpLoggers(LogPullWiring wiring = {});

// The device description of the session header and of a pulled archive.
QCoro::Task<QVariantMap> describeDevice();

// The snapshotter's six providers over the given store and WebSocket
// client. The auth provider only reads: it never moves a token between
// stores nor hands one to the HTTP client.
LocalStateSnapshotter::Providers snapshotProviders(ImDatabase& db, WsClient& ws);

}  // namespace qv
