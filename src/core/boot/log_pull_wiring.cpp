/*
 * Connects the remote log pull to the client's files, database, socket and uploads, and gathers
 * the sections of the local state snapshot. wireUpLoggers prepares the file sink and log level,
 * builds PullLog, routes pull commands from the WebSocket to it, installs the snapshotter and then
 * resumes pending requests, so these find everything in place. Each provider function produces one
 * snapshot section, and most turn a failure into a default or an error object so that the section
 * still has a value. The callbacks hold plain pointers to the sink, socket, database and
 * diagnostics, which must outlive them.
 */
#include "core/boot/log_pull_wiring.h"

#include <QDateTime>
#include <QJsonArray>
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
#include "core/logging/processed_request_store.h"
#include "core/logging/pull_log.h"
#include "core/logging/startup_diagnostics.h"
#include "core/net/api_client.h"
#include "core/net/network_monitor.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/conversation_dao.h"
#include "data/db/im_database.h"
#include "data/db/message_dao.h"
#include "data/db/resync_marker_store.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

// Caps the conversation rows in one snapshot: with 200 conversations the list holds 30, while
// dbProvider still counts 200.
constexpr int kSnapshotConversations = 30;

// The switch has no default label, which lets a compiler warn about an unhandled new kind; the
// last return covers values outside the enumeration. The names are the input of
// networkTypeFromKinds, so their spelling matters.
QString connectivityName(NetworkConnectivityType kind) {
    switch (kind) {
        case NetworkConnectivityType::bluetooth: return QStringLiteral("bluetooth");
        case NetworkConnectivityType::wifi: return QStringLiteral("wifi");
        case NetworkConnectivityType::ethernet: return QStringLiteral("ethernet");
        case NetworkConnectivityType::mobile: return QStringLiteral("mobile");
        case NetworkConnectivityType::none: return QStringLiteral("none");
        case NetworkConnectivityType::vpn: return QStringLiteral("vpn");
        case NetworkConnectivityType::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

// Runs f and answers the fallback on any exception. It covers synchronous calls only: a
// coroutine's exception surfaces when its task is awaited, which is after this function has
// returned.
template <typename F>
auto orDefault(F&& f, decltype(f()) fallback) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

// An entry that is missing and one that cannot be read both give an empty id.
QString storedUserId() {
    return orDefault([] { return PreferencesStore::backend().getString(QStringLiteral("userId")).value_or(QString()); },
                     QString());
}

QString capitalised(QString text) {
    // Indexing an empty string would be out of range, so it is returned as it is.
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

QJsonObject errorObject(std::exception_ptr error) {
    return QJsonObject{{QStringLiteral("error"), describeException(error)}};
}

// An invalid QVariant becomes JSON null, so an absent text stays distinct from an empty one.
QVariant textOrNull(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

}  // namespace

// Serves two callers: the session header of the log and the device information of a log pull.
// Readings that can fail fall back on their own, so one of them does not cost the whole
// description.
QCoro::Task<QVariantMap> describeDevice() {
    // Read once, before the network check suspends, so that localTime and snapshotAt carry the
    // same moment.
    const QString nowIso = utcIsoNow();
    const QString version = orDefault([] { return DeviceIdentity::clientVersion(); }, QString());
    // The version splits at its first plus sign: "1.4.2+87" gives version "1.4.2" and build "87".
    // Without a plus sign the build is empty.
    const QString appVersion = version.section(QLatin1Char('+'), 0, 0);
    const QString build = version.section(QLatin1Char('+'), 1);
    QString networkType = QStringLiteral("unknown");
    try {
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
    // The offset is taken for the current moment, so it includes daylight saving time when that is
    // in force.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // A zone without an id is reported as UTC.
    const QString zoneName = (zone.id() == "UTC" || zone.id().isEmpty())
                                 ? QStringLiteral("UTC")
                                 : QString::fromUtf8(zone.id());
    // The version and the build each appear under two keys. The locale's underscore becomes a
    // hyphen, as in "en_US" to "en-US", and the offset turns from seconds into minutes, so 19800
    // gives 330. The user id goes in masked.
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

// The two counts have separate try blocks, so a failure of one leaves the other intact. A failed
// count reads 0, the same as an empty table.
QCoro::Task<QJsonValue> dbProvider(ImDatabase* db) {
    qint64 messages = 0;
    qint64 conversations = 0;
    try {
        auto count = db->messages().countMessages();
        messages = co_await std::move(count);
    } catch (...) {
        messages = 0;
    }
    try {
        auto list = db->conversations().getConversationList();
        const QVariantList rows = co_await std::move(list);
        conversations = rows.size();
    } catch (...) {
        conversations = 0;
    }
    co_return QJsonObject{{"messageCount", messages}, {"conversationCount", conversations}};
}

// Lists the first rows in the order the query returns them. A failure part of the way through
// discards the rows already gathered and answers an empty array.
QCoro::Task<QJsonValue> conversationsProvider(ImDatabase* db) {
    QJsonArray out;
    try {
        ChatSdk::instance();
        auto list = db->conversations().getConversationList();
        const QVariantList rows = co_await std::move(list);
        for (const QVariant& value : rows) {
            // Tested before the append, so the array stops at exactly 30 entries.
            if (out.size() >= kSnapshotConversations) {
                break;
            }
            const QVariantMap row = value.toMap();
            // A column the row lacks comes out as JSON null rather than as 0.
            auto column = [&row](const char* name) {
                return QJsonValue::fromVariant(row.value(QLatin1String(name)));
            };
            // Both the conversation id and the peer's user id are masked before they enter the
            // snapshot.
            out.append(QJsonObject{
                {"id", maskIdentifier(toStringOrEmpty(row.value("id")))},
                {"type", column("type")},
                {"unread", column("unread_count")},
                {"lastMessageTime", column("last_message_time")},
                {"readSeqId", column("read_seq_id")},
                {"myDeviceReadSeqId", column("my_device_read_seq_id")},
                {"peerReadSeqId", column("peer_read_seq_id")},
                {"serverMaxSeqId", column("server_max_seq_id")},
                {"maxSeqId", column("max_seq_id")},
                {"peerUserId", maskIdentifier(toStringOrEmpty(row.value("peer_user_id")))},
            });
        }
    } catch (...) {
        out = QJsonArray();
    }
    co_return out;
}

QCoro::Task<QJsonValue> syncCursorsProvider(ImDatabase* db) {
    try {
        ChatSdk::instance();
        qint64 maxTime = 0;
        // This inner try keeps a database failure from hiding the last sign-in time: the time
        // reads 0 and the section goes on. Failures of the SDK or the preferences reach the outer
        // handler and replace the whole section.
        try {
            auto read = db->conversations().getMaxLastMessageTime();
            maxTime = co_await std::move(read);
        } catch (...) {
            maxTime = 0;
        }
        const std::optional<qint64> lastAuth =
            PreferencesStore::backend().getInt(QStringLiteral("last_auth_success_at"));
        // Null means that no sign-in time was stored, which a 0 would not show.
        co_return QJsonObject{{"maxLastMessageTime", maxTime},
                              {"lastAuthSuccessAt", lastAuth ? QJsonValue(*lastAuth) : QJsonValue()}};
    } catch (...) {
        co_return errorObject(std::current_exception());
    }
}

// Nothing here suspends; it is a coroutine to match the other providers' signature.
QCoro::Task<QJsonValue> webSocketProvider(WsClient* ws) {
    try {
        co_return QJsonObject{{"isConnected", ws->isConnected()},
                              {"isAuthenticated", ws->isAuthenticated()},
                              {"status", wsStatusText(ws->status())},
                              {"nodeId", QJsonValue::fromVariant(textOrNull(ws->nodeId()))}};
    } catch (...) {
        co_return errorObject(std::current_exception());
    }
}

QCoro::Task<QJsonValue> chatListProvider(ImDatabase* db) {
    try {
        auto sum = db->conversations().sumUnreadCount();
        const qint64 total = co_await std::move(sum);
        co_return QJsonObject{{"totalUnread", total}};
    } catch (...) {
        co_return errorObject(std::current_exception());
    }
}

// Whether a session token is stored anywhere this client keeps one: the
// protected store, or one of the plain entries an older version used. Only
// reads; moving a legacy token is the job of the sign-in path.
QCoro::Task<QJsonValue> authProvider() {
    try {
        ChatSdk::instance();
        // A stored but empty token counts as no token.
        auto nonEmpty = [](const std::optional<QString>& t) { return t && !t->isEmpty(); };
        bool hasToken = nonEmpty(loadToken());
        PreferencesBackend& prefs = PreferencesStore::backend();
        const QStringList legacyEntries{QLatin1String(SecureStorage::kLegacyToken),
                                        QStringLiteral("token")};
        // The plain entries are consulted only while no token has been found. Each read has its
        // own fallback, so an unreadable first entry does not keep the second from being tried.
        for (const QString& legacy : legacyEntries) {
            if (!hasToken) {
                hasToken = nonEmpty(orDefault([&] { return prefs.getString(legacy); },
                                              std::optional<QString>()));
            }
        }
        // Only the existence of a token is reported, not its text.
        co_return QJsonObject{{"hasToken", hasToken}, {"userId", maskIdentifier(storedUserId())}};
    } catch (...) {
        co_return errorObject(std::current_exception());
    }
}

// Has no handler of its own, so a failing marker store throws to the caller of the provider.
QCoro::Task<QStringList> dirtyConversationIds() {
    auto read = ResyncMarkerStore::instance().getDirtyConversationIds();
    const QSet<QString> ids = co_await std::move(read);
    QStringList list(ids.begin(), ids.end());
    // A QSet has no fixed order; sorting makes equal sets give equal lists from one snapshot to
    // the next.
    list.sort();
    co_return list;
}

// The strings are taken by value because the coroutine may still need them after the caller's own
// have gone.
QCoro::Task<PullLogUpload> uploadForPull(ApiClient* api, QString path, QString category,
                                         QString requestId) {
    ChatSdk::instance();
    QMap<QString, QString> extra;
    // The request id is attached only when there is one, so other uploads carry no empty field.
    if (!requestId.isEmpty()) {
        extra.insert(QStringLiteral("requestId"), requestId);
    }
    auto upload = uploadFile(category, path, extra, api);
    const UploadFileResult result = co_await std::move(upload);
    co_return PullLogUpload{result.success, result.url, result.objectKey, result.fileSize,
                            result.message};
}

}  // namespace

// Binds each section to its source. The lambdas run when a snapshot is taken and read the state of
// that moment, not of the wiring.
LocalStateSnapshotter::Providers snapshotProviders(ImDatabase& db, WsClient& ws) {
    ImDatabase* store = &db;
    WsClient* client = &ws;
    LocalStateSnapshotter::Providers providers;
    providers.db = [store] { return dbProvider(store); };
    providers.conversations = [store] { return conversationsProvider(store); };
    providers.syncCursors = [store] { return syncCursorsProvider(store); };
    providers.webSocket = [client] { return webSocketProvider(client); };
    providers.chatList = [store] { return chatListProvider(store); };
    providers.auth = [] { return authProvider(); };
    providers.resyncMarkers = [] { return dirtyConversationIds(); };
    return providers;
}

// Members of the wiring left null take the process's own instances, except the API client, which
// is passed on as given. The first awaits finish before anything is registered, so a failure in
// them leaves the pull service unwired.
QCoro::Task<void> wireUpLoggers(LogPullWiring wiring) {
    LogFileWriter& sink = wiring.fileSink ? *wiring.fileSink : FileSink::instance();
    StartupDiagnostics& diagnostics =
        wiring.diagnostics ? *wiring.diagnostics : StartupDiagnostics::instance();
    WsClient& ws = wiring.ws ? *wiring.ws : WsClient::instance();
    ImDatabase& db = wiring.db ? *wiring.db : ImDatabase::instance();
    ApiClient* api = wiring.api;

    // The sink is initialised before PullLog, which lists its files, is built.
    auto init = sink.init();
    co_await std::move(init);
    auto restore = ImLogger::instance().restoreLevel();
    co_await std::move(restore);
    // Installed ahead of the session header written at the end, which relies on it for the device
    // description.
    ImLogger::setSessionHeaderProvider([] { return describeDevice(); });

    PullLog::Deps deps;
    WsClient* client = &ws;
    deps.sender = [client](const QJsonObject& message) {
        client->send(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    };
    deps.uploader = [api](QString path, QString category, QString requestId) {
        return uploadForPull(api, std::move(path), std::move(category), std::move(requestId));
    };
    deps.deviceInfo = [] { return describeDevice(); };
    // PullLog keeps these callbacks after this coroutine has ended, so they capture the address of
    // the object and not a local reference.
    LogFileWriter* files = &sink;
    deps.logFiles = [files](int days) { return files->filesInRange(days); };
    StartupDiagnostics* startup = &diagnostics;
    // A coroutine only because the dependency expects a task. The captured pointer belongs to the
    // lambda object and not to the coroutine frame, so it must be read before any suspension, as
    // it is here.
    deps.startupFiles = [startup](int days) -> QCoro::Task<QStringList> {
        co_return startup->recentLogFiles(days);
    };
    deps.processed = &ProcessedRequestStore::instance();
    // The context travels as compact JSON in the argument for the stack trace. The client is
    // looked up at each report, so one installed later is used, and the report is spawned so that
    // the pull does not wait for delivery.
    deps.reportToMonitoring = [](const QString& message, const QMap<QString, QString>& tags,
                                 const QVariantMap& context) {
        const QString detail = QString::fromUtf8(
            QJsonDocument(QJsonObject::fromVariantMap(context)).toJson(QJsonDocument::Compact));
        spawn(CrashReporterClient::instance().captureException(message, detail, tags),
              QStringLiteral("pull log report"));
    };
    // An instance already installed is kept, and the dependencies built above are then dropped.
    if (!PullLog::instance()) {
        PullLog::setInstance(std::make_unique<PullLog>(std::move(deps)));
    }
    // The instance is looked up for each command instead of being captured, so a command that
    // arrives when none is installed is ignored. The executor is set even if PullLog existed
    // before, which connects the socket given in this call.
    ws.setPullLogExecutor([](const QVariantMap& command) {
        if (PullLog* pull = PullLog::instance()) {
            spawn(pull->handleCommand(command), QStringLiteral("pull log command"));
        }
    });
    ImLogger::instance().info(QStringLiteral("PULL_LOG"), QStringLiteral("wire_up done"),
                              {{QStringLiteral("execReady"), true}});
    // Reaching the threshold only writes an error line; the wiring goes on.
    if (diagnostics.recentStartCount() >= StartupDiagnostics::kCrashLoopStarts) {
        ImLogger::instance().error(QStringLiteral("IM_BOOT"), QStringLiteral("crash_loop_detected"),
                                   {{QStringLiteral("recentStarts"), diagnostics.recentStartCount()}});
    }
    // As with PullLog, an instance already installed stays in use with the database and socket it
    // was built on.
    if (!LocalStateSnapshotter::instance()) {
        LocalStateSnapshotter::setInstance(
            std::make_unique<LocalStateSnapshotter>(snapshotProviders(db, ws)));
    }
    // Comes after the sender, the uploader and the snapshotter are set up, since a resumed request
    // may need them. The instance cannot be null here, as the block above installs one when it is
    // missing.
    auto resume = PullLog::instance()->resumePending();
    co_await std::move(resume);
    // Spawned because the header waits for the device description, including its network check,
    // which need not hold up the boot.
    spawn(ImLogger::instance().logSessionHeader({{QStringLiteral("phase"), QStringLiteral("startup")}}),
          QStringLiteral("session header"));
}

}  // namespace qv
