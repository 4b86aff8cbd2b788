/*
 * Joins the logging parts at boot and supplies the adapters through which log pulls and the
 * session header reach the rest of the client. wireUpLoggers runs the steps in order: sink, level,
 * masking, header source, pull executor, snapshotter, resume. The executor it installs calls back
 * into the adapters here, which upload archives, list log files and pass failures and breadcrumbs
 * to the crash reporter. One device description serves both the header and the pulled archive; its
 * version, network and id reads fall back to a default when they throw.
 */
#include "core/boot/logger_wiring.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/boot/crash_reporter_client.h"
#include "core/boot/upload_file.h"
#include "core/logging/clock_sync.h"
#include "core/logging/file_sink.h"
#include "core/logging/im_logger.h"
#include "core/logging/log_redactor.h"
#include "core/logging/processed_request_store.h"
#include "core/logging/pull_log.h"
#include "core/logging/startup_diagnostics.h"
#include "core/net/api_client.h"
#include "core/net/network_monitor.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/sdk_paths.h"

namespace qv {
namespace {

// Gives networkTypeFromKinds the text form it takes. The return after the switch catches a value
// outside the listed kinds, which an enum can still hold.
QString connectivityName(NetworkConnectivityType kind) {
    switch (kind) {
        case NetworkConnectivityType::bluetooth:
            return QStringLiteral("bluetooth");
        case NetworkConnectivityType::wifi:
            return QStringLiteral("wifi");
        case NetworkConnectivityType::ethernet:
            return QStringLiteral("ethernet");
        case NetworkConnectivityType::mobile:
            return QStringLiteral("mobile");
        case NetworkConnectivityType::none:
            return QStringLiteral("none");
        case NetworkConnectivityType::vpn:
            return QStringLiteral("vpn");
        case NetworkConnectivityType::other:
            return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

// Works on its own copy, so the caller's string stays as it was. The empty check is needed because
// index 0 does not exist in an empty string.
QString capitalised(QString text) {
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

}  // namespace

QCoro::Task<QVariantMap> describeDevice() {
    const QString nowIso = utcIsoNow();
    const QString version = orDefault([] { return DeviceIdentity::clientVersion(); }, QString());
    // The version splits at the first plus sign: "1.4.2+87" gives version "1.4.2" and build "87",
    // while "1.4.2" alone gives an empty build.
    const QString appVersion = version.section(QLatin1Char('+'), 0, 0);
    const QString build = version.section(QLatin1Char('+'), 1);
    QString networkType = QStringLiteral("unknown");
    try {
        // A throwing network check costs only this field: the catch puts "unknown" back and the
        // rest of the description is still built.
        auto check = NetworkMonitor::instance().checkNow();
        const QList<NetworkConnectivityType> kinds = co_await std::move(check);
        QStringList names;
        for (NetworkConnectivityType kind : kinds) {
            names.append(connectivityName(kind));
        }
        networkType = networkTypeFromKinds(names);
    } catch (...) {
        networkType = QStringLiteral("unknown");
    }
    // The offset is taken for the current moment, so it follows daylight saving. Qt gives it in
    // seconds: 19800 becomes 330 minutes, and a zone west of Greenwich comes out negative.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QString zoneName =
        (zone.id() == "UTC" || zone.id().isEmpty()) ? QStringLiteral("UTC") : QString::fromUtf8(zone.id());
    // Version and build each appear under two keys with the same value, so a change to one must
    // reach its twin. The user id is masked already here, unlike the device id. The locale swaps
    // its underscore for a hyphen, "de_DE" to "de-DE".
    co_return QVariantMap{
        {"os", capitalised(PlatformInfo::osType())},
        {"osVersion", QSysInfo::prettyProductName()},
        {"appVersion", appVersion},
        {"version", appVersion},
        {"appBuild", build},
        {"build", build},
        {"bundleId", QStringLiteral("quorvane")},
        {"locale", QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'))},
        {"timezone", zoneName},
        {"timezoneOffsetMinutes", local.offsetFromUtc() / 60},
        {"userId", maskIdentifier(storedUserId())},
        {"deviceId", orDefault([] { return DeviceId::get(); }, QString())},
        {"deviceModel", QString()},
        {"deviceName", QString()},
        {"isPhysicalDevice", true},
        {"screenWidth", 0},
        {"screenHeight", 0},
        {"pixelRatio", 1},
        {"networkType", networkType},
        {"localTime", nowIso},
        {"serverTimeOffsetMs", 0},
        {"monotonicMs", ClockSync::instance().monotonicMs()},
        {"snapshotAt", nowIso},
    };
}

namespace {

// Archives go up through the REST client's upload.
class ApiPullLogUploader final : public PullLogUploader {
public:
    // The pointer is borrowed and may be null; it is handed on to uploadFile unchanged, so a given
    // client must live as long as this uploader.
    explicit ApiPullLogUploader(ApiClient* api) : api_(api) {}

    QCoro::Task<PullLogUpload> upload(QString path, QString category, QString requestId) override {
        ChatSdk::instance();
        QMap<QString, QString> extra;
        if (!requestId.isEmpty()) {
            extra.insert(QStringLiteral("requestId"), requestId);
        }
        // The outcome is copied field by field in the order PullLogUpload declares its members;
        // reordering that struct would silently mix up fields of like type.
        auto upload = uploadFile(category, path, extra, api_);
        const UploadFileResult result = co_await std::move(upload);
        co_return PullLogUpload{result.success, result.url, result.objectKey, result.fileSize, result.message};
    }

private:
    ApiClient* api_;
};

// The process's own: its device description, the daily files of its sink,
// the start-up diagnostics' files, its snapshotter, its private temporary
// folder.
class ProcessPullLogContents final : public PullLogContents {
public:
    // Both references are borrowed: the sink and the diagnostics must outlive the PullLog that
    // ends up holding this object.
    ProcessPullLogContents(LogFileWriter& files, StartupDiagnostics& diagnostics)
        : files_(files), diagnostics_(diagnostics) {}

    QCoro::Task<QVariantMap> deviceInfo() override { return describeDevice(); }
    QCoro::Task<QStringList> logFiles(int days) override { return files_.filesInRange(days); }
    QCoro::Task<QStringList> startupFiles(int days) override { co_return diagnostics_.recentLogFiles(days); }
    // Looked up on each call rather than kept, because wireUpLoggers creates the pull executor
    // before it installs the snapshotter; a pointer taken at construction could still be null.
    LocalStateSnapshotter* snapshotter() override { return LocalStateSnapshotter::instance(); }
    QString temporaryFolder() override { return temporaryDirectory(); }

private:
    LogFileWriter& files_;
    StartupDiagnostics& diagnostics_;
};

// Failed pulls go to the crash reporter as captured errors, the context as
// their detail.
class CrashReporterPullLogFailures final : public PullLogFailureReports {
public:
    // The context travels as compact JSON in the argument that otherwise carries a stack trace.
    // The capture is spawned because this method returns nothing and cannot wait for it.
    void report(const QString& message, const QMap<QString, QString>& tags, const QVariantMap& context) override {
        const QString detail =
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(context)).toJson(QJsonDocument::Compact));
        spawn(CrashReporterClient::instance().captureException(message, detail, tags),
              QStringLiteral("pull log report"));
    }
};

// The pull's trail goes to the process's crash reporter, looked up at each
// breadcrumb like the failure reports above.
class CrashReporterPullLogBreadcrumbs final : public BreadcrumbTarget {
public:
    void add(const Breadcrumb& breadcrumb) override { CrashReporterClient::instance().addBreadcrumb(breadcrumb); }
};

// The session header opens with this device's description.
class DeviceSessionHeader final : public SessionHeaderSource {
public:
    QCoro::Task<QVariantMap> header() override { return describeDevice(); }
};

}  // namespace

// Each id is read with its own fallback, so when one source throws the other id is still
// registered for masking.
void maskDeviceIdsInLogs() {
    for (const QString& id : {orDefault([] { return DeviceId::get(); }, QString()),
                              orDefault([] { return DeviceIdentity::resolveDeviceId(); }, QString())}) {
        LogRedactor::addIdentifyingValue(id);
    }
}

QCoro::Task<void> wireUpLoggers(LoggerWiring wiring) {
    // Plain references are enough for the process's own parts, but a sink or diagnostics object
    // passed in by the caller is used long after this coroutine ends, through the installed pull
    // contents.
    LogFileWriter& sink = wiring.fileSink ? *wiring.fileSink : FileSink::instance();
    StartupDiagnostics& diagnostics = wiring.diagnostics ? *wiring.diagnostics : StartupDiagnostics::instance();
    ApiClient* api = wiring.api;

    auto init = sink.init();
    co_await std::move(init);
    auto restore = ImLogger::instance().restoreLevel();
    co_await std::move(restore);
    // Before the session header and any pull: both would write the ids.
    maskDeviceIdsInLogs();
    ImLogger::instance().attach(std::make_shared<DeviceSessionHeader>());

    // An executor already in place is kept, and then the replies and HTTP client of this wiring go
    // unused. A second run therefore does not replace the first one's wiring.
    if (!PullLog::instance()) {
        PullLog::setInstance(std::make_unique<PullLog>(
            std::move(wiring.replies), std::make_shared<ApiPullLogUploader>(api),
            std::make_shared<ProcessPullLogContents>(sink, diagnostics),
            std::make_shared<CrashReporterPullLogFailures>(), ProcessedRequestStore::instance(),
            std::make_shared<CrashReporterPullLogBreadcrumbs>()));
    }
    ImLogger::instance().info(QStringLiteral("PULL_LOG"), QStringLiteral("wire_up done"),
                              {{QStringLiteral("execReady"), true}});
    // The threshold itself already counts as a crash loop. This only records the error; the boot
    // goes on as usual.
    if (diagnostics.recentStartCount() >= StartupDiagnostics::kCrashLoopStarts) {
        ImLogger::instance().error(QStringLiteral("IM_BOOT"), QStringLiteral("crash_loop_detected"),
                                   {{QStringLiteral("recentStarts"), diagnostics.recentStartCount()}});
    }
    // Installed before the resume below, since a resumed pull may ask its contents for the
    // snapshotter. As with the executor, an existing instance stays.
    if (!LocalStateSnapshotter::instance()) {
        LocalStateSnapshotter::setInstance(std::make_unique<LocalStateSnapshotter>(std::move(wiring.snapshotSources)));
    }
    auto resume = PullLog::instance()->resumePending();
    co_await std::move(resume);
    // Spawned rather than awaited: the header builds the device description, which waits for a
    // network check, and the boot step need not wait for that.
    spawn(ImLogger::instance().logSessionHeader({{QStringLiteral("phase"), QStringLiteral("startup")}}),
          QStringLiteral("session header"));
}

// A missing entry and a throwing store both end as an empty string, so callers cannot tell a
// signed-out state from an unreadable one.
QString storedUserId() {
    return orDefault([] { return PreferencesStore::backend().getString(QStringLiteral("userId")).value_or(QString()); },
                     QString());
}

}  // namespace qv
