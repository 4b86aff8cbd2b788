#pragma once

#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/logging/local_state_snapshotter.h"
#include "core/logging/pull_log.h"

namespace qv {

class ApiClient;
class LogFileWriter;
class StartupDiagnostics;

// What the loggers' wiring needs of the layers above the core: the way to
// the server's socket and the state of the store and the connection. The
// application's composition root fills it; a member it leaves as made here
// means none (no message leaves, the snapshot reads an empty state), a null
// pointer the process's own.
struct LoggerWiring {
    // The pull's messages to the real-time connection; the application's
    // wiring also hands that connection the pull commands it receives.
    std::shared_ptr<PullLogReplies> replies = std::make_shared<NoPullLogReplies>();
    std::shared_ptr<LocalStateSources> snapshotSources = std::make_shared<NoLocalStateSources>();
    ApiClient* api = nullptr;
    LogFileWriter* fileSink = nullptr;
    StartupDiagnostics* diagnostics = nullptr;
};

// The boot step "im_logger.wire_up": the daily file sink, the stored level
// raise, the session header's provider, the process's log-pull executor
// (sending through the wiring's sender, uploading through the HTTP
// client), the crash-loop record, the local-state snapshotter, the resume
// of pulls a previous run left pending, and the session header. Its parts
// print their failures; they never fail the step.
QCoro::Task<void> wireUpLoggers(LoggerWiring wiring);

// The device description of the session header and of a pulled archive.
// It carries the device id in clear (a pull command is matched against
// it); whatever writes it out masks it.
QCoro::Task<QVariantMap> describeDevice();

// The value f answers, or fallback when f throws (the SDK not initialised,
// storage unreadable): the snapshot and description readers never fail.
template <typename F>
auto orDefault(F&& f, decltype(f()) fallback) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// The stored user id ("userId" in the preferences), empty when unreadable.
QString storedUserId();

// Makes the log redactor mask this machine's two device ids wherever they
// appear in a text that leaves memory.
void maskDeviceIdsInLogs();

}  // namespace qv
