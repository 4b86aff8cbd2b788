#pragma once

#include <QString>
#include <optional>

#include "core/boot/crash_reporter_client.h"

namespace qv {

class MonitoringConfigService;

// The deployment's default DSN (a build setting), used when the monitoring
// configuration names none.
QString crashReportDsn();

// The DSN of the configuration in force, else the default. Needs the SDK.
QString resolveCrashReportDsn(const MonitoringConfigService& service);
QString resolveCrashReportDsn();

// The option set-up handed to the client at start: the DSN, traces sample
// rate 0.01, no automatic session tracking, environment "production" and the
// noise filter.
void configureCrashReporter(CrashReporterOptions& options);

// Drops events whose texts show network noise, server errors or known
// harmless failures; answers every other event unchanged.
std::optional<CrashEvent> crashEventFilter(CrashEvent event);

// The user scope that login and logout set and clear.
namespace CrashReporting {
void setUser(const QString& id, const std::optional<QString>& username, const std::optional<QString>& email);
void clearUser();
}  // namespace CrashReporting

}  // namespace qv
