#include "core/boot/crash_reporter_client.h"

#include "core/boot/monitoring_client.h"

namespace qv {
namespace {

CrashReporterClient*& installedCrashReporter() {
    static CrashReporterClient* client = nullptr;
    return client;
}

}  // namespace

// The process reports through its own monitoring client unless another one
// was installed (tests install fakes).
CrashReporterClient& CrashReporterClient::instance() {
    static MonitoringClient* own = new MonitoringClient();  // lives for the process
    CrashReporterClient* client = installedCrashReporter();
    return client ? *client : *own;
}

void CrashReporterClient::setInstance(CrashReporterClient* client) { installedCrashReporter() = client; }

}  // namespace qv
