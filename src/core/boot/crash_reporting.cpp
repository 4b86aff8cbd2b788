/*
 * Supplies the settings and the event filter for the error-monitoring client.
 * configureCrashReporter fills the client's options, with the DSN from the monitoring
 * configuration or the build default, and installs crashEventFilter as the hook run before
 * sending. The filter keeps no state between events: it joins an event's texts and drops the event
 * at the first noise pattern found. The user functions change the scope of whichever client is
 * installed at the time of the call.
 */
#include "core/boot/crash_reporting.h"

#include <QStringList>

#include "core/boot/monitoring_config.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/local_server_address.h"

#ifndef QV_CRASH_REPORT_DSN
#define QV_CRASH_REPORT_DSN ""
#endif

namespace qv {
namespace {

// Built once, on first use. Entries are matched as case-sensitive substrings, so each must be
// spelled as the error text spells it, and a short entry drops every event that contains it.
const QStringList& noisePatterns() {
    static const QStringList patterns = {
        // network
        QStringLiteral("[connection timeout]"),
        QStringLiteral("[receive timeout]"),
        QStringLiteral("[send timeout]"),
        QStringLiteral("[connection error]"),
        QStringLiteral("[request cancelled]"),
        QStringLiteral("节点未就绪"),
        QStringLiteral("Failed host lookup"),
        QStringLiteral("Connection reset"),
        QStringLiteral("Connection timed out"),
        QStringLiteral("Connection closed"),
        QStringLiteral("Software caused connection abort"),
        QStringLiteral("Reading from a closed socket"),
        QStringLiteral("SocketException"),
        QStringLiteral("HandshakeException"),
        QStringLiteral("CERTIFICATE_VERIFY_FAILED"),
        // server errors
        QStringLiteral("status code of 500"),
        QStringLiteral("status code of 502"),
        QStringLiteral("status code of 503"),
        QStringLiteral("status code of 504"),
        QStringLiteral("status code of 520"),
        QStringLiteral("status code of 521"),
        QStringLiteral("status code of 522"),
        QStringLiteral("status code of 523"),
        QStringLiteral("status code of 524"),
        // known texts
        QStringLiteral("Database accessed before user is set"),
        QStringLiteral("disposeAllPlayers"),
        QStringLiteral("has been disposed"),
    };
    return patterns;
}

}  // namespace

QString crashReportDsn() { return withLocalServerAddress(QStringLiteral(QV_CRASH_REPORT_DSN)); }

QString resolveCrashReportDsn(const MonitoringConfigService& service) {
    ChatSdk::instance();
    // The configuration may be absent, so it is tested before its DSN is read. A DSN of blanks
    // only trims to empty and falls back to the default.
    const QString dsn = service.current() ? service.current()->dsn.trimmed() : QString();
    return dsn.isEmpty() ? crashReportDsn() : dsn;
}

QString resolveCrashReportDsn() { return resolveCrashReportDsn(MonitoringConfigService::instance()); }

void configureCrashReporter(CrashReporterOptions& options) {
    options.dsn = resolveCrashReportDsn();
    options.tracesSampleRate = 0.01;
    options.autoSessionTracking = false;
    options.environment = QStringLiteral("production");
    options.release = readClientVersion();
    options.beforeSend = crashEventFilter;
}

std::optional<CrashEvent> crashEventFilter(CrashEvent event) {
    QStringList exceptions;
    for (const CrashException& e : event.exceptions) {
        // A missing part is written as the word null: type SocketException without a value gives
        // "SocketException:null", which still matches the SocketException pattern.
        exceptions.append(e.type.value_or(QStringLiteral("null")) + QLatin1Char(':') +
                          e.value.value_or(QStringLiteral("null")));
    }
    // Only these texts are searched; the stack trace, tags and breadcrumbs play no part in the
    // decision.
    const QString text =
        event.errorText.value_or(QString()) + event.message.value_or(QString()) + exceptions.join(QLatin1Char('\n'));
    for (const QString& pattern : noisePatterns()) {
        if (text.contains(pattern, Qt::CaseSensitive)) {
            return std::nullopt;
        }
    }
    return event;
}

namespace CrashReporting {

void setUser(const QString& id, const std::optional<QString>& username, const std::optional<QString>& email) {
    // The whole user is replaced, so a name or email left out here also clears the earlier one.
    // The lambda borrows the arguments, so the client must apply the change before configureScope
    // returns.
    CrashReporterClient::instance().configureScope([&](CrashScope& scope) {
        scope.user = CrashUser{id, username, email};
    });
}

void clearUser() {
    // Only the user is removed; the scope's tags stay.
    CrashReporterClient::instance().configureScope([](CrashScope& scope) { scope.user.reset(); });
}

}  // namespace CrashReporting
}  // namespace qv
