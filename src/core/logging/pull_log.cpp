/*
 * Carries out a server's request for diagnostic logs: a command passes checks, is acknowledged,
 * and its logs are packed into a tar.gz, uploaded and reported. handleCommand is the outer guard,
 * handleChecked decides whether a command is refused, answered from storage or run, and
 * packAndUpload drives packArchive, uploadWithRetries and closeAfterUpload in that order. The
 * processed store knows the ids already closed and running_ those in progress; both are asked
 * before an id is taken on. handleCommand, handleChecked, packAndUpload and uploadWithRetries can
 * resume after the PullLog is destroyed, so they hold a copy of alive_ and read it after waits. A
 * failure that ends a pull after the acknowledgement goes through failAndClose, which also stores
 * it.
 */
#include "core/logging/pull_log.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <exception>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/breadcrumb.h"
#include "core/logging/clock_sync.h"
#include "core/logging/file_sink.h"
#include "core/logging/im_logger.h"
#include "core/logging/local_state_snapshotter.h"
#include "core/logging/log_archive.h"
#include "core/logging/log_redactor.h"
#include "core/logging/processed_request_store.h"
#include "core/logging/pull_log_text.h"
#include "core/logging/stack_trace.h"
#include "core/logging/startup_diagnostics.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/sdk_paths.h"

namespace qv {

namespace pull_log {

void print(const QString& text) { debugConsolePrint(QStringLiteral("[PullLog] ") + text); }

// The text form of any JSON value; absent or null gives the empty text.
QString textForm(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        return {};
    }
    switch (v.typeId()) {
        case QMetaType::QString:
            return v.toString();
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // JSON numbers may arrive as doubles, so a whole value is written without a fraction or
        // exponent: an id sent as 42 becomes "42", while 1.5 stays "1.5".
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            const auto whole = static_cast<qint64>(d);
            return static_cast<double>(whole) == d ? QString::number(whole) : QString::number(d);
        }
        case QMetaType::QVariantMap:
            return QString::fromUtf8(
                QJsonDocument(QJsonObject::fromVariantMap(v.toMap())).toJson(QJsonDocument::Compact));
        case QMetaType::QVariantList:
            return QString::fromUtf8(
                QJsonDocument(QJsonArray::fromVariantList(v.toList())).toJson(QJsonDocument::Compact));
        default:
            return v.toString();
    }
}

}  // namespace pull_log

namespace {

using pull_log::print;
using pull_log::textForm;

const QString kCat = QStringLiteral("PULL_LOG");
// Handed to the uploader with the archive; kCat only tags the log records.
const QString kCategory = QStringLiteral("debug_log");

// A function-local static is built on first use, so the slot is ready even if it is asked for
// during static initialisation.
std::unique_ptr<PullLog>& pullLogSlot() {
    static std::unique_ptr<PullLog> pullLog;
    return pullLog;
}

// Tests the stored type, not whether the value could be converted: the text "7" and the value true
// are not numbers here, and callers then fall back to their defaults.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// The first of the keys that the command holds with a non-null value.
QVariant firstOf(const QVariantMap& map, std::initializer_list<const char*> keys) {
    // The order of the keys is their priority. A key holding JSON null is passed over like an
    // absent one, so {"requestId": null, "id": "x"} gives "x".
    for (const char* key : keys) {
        const QVariant v = map.value(QLatin1String(key));
        if (v.isValid() && !v.isNull()) {
            return v;
        }
    }
    return {};
}

// Cuts toward zero, so 2.9 becomes 2. The way through double is exact for whole numbers up to
// 2^53, far above current millisecond timestamps.
qint64 truncated(const QVariant& v) { return static_cast<qint64>(v.toDouble()); }

QString osVersionText() { return QSysInfo::prettyProductName(); }

QString stackLines(int lines) { return currentStackTrace().section(QLatin1Char('\n'), 0, lines - 1); }

}  // namespace

QString safeRequestIdForFileName(const QString& requestId) {
    static constexpr qsizetype kMaxLength = 64;
    QString safe;
    safe.reserve(requestId.size());
    for (const QChar c : requestId) {
        // Works on UTF-16 units, so a character outside the basic plane, being two units, turns
        // into two underscores.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                           c == u'-' || c == u'_' || c == u'.';
        safe.append(plain ? c : QChar(u'_'));
    }
    // An id that is already a plain name is returned as it is. "." and ".." consist of permitted
    // characters but name folders, so they are sent on to get a digest.
    if (safe == requestId && safe.size() <= kMaxLength && safe != QStringLiteral(".") && safe != QStringLiteral("..")) {
        return safe;
    }
    // The digest is taken from the original id, not from the replaced form: "a/b" and "a?b" both
    // become "a_b" and differ only in the suffix. The longest result has 64 + 1 + 12 = 77
    // characters.
    const QByteArray digest = QCryptographicHash::hash(requestId.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return safe.left(kMaxLength) + QLatin1Char('_') + QString::fromLatin1(digest);
}

// "none" entries are dropped before counting, so {"wifi", "none"} gives "wifi" and {"none"} gives
// "none". An empty list means nothing was learned and gives "unknown" instead.
QString networkTypeFromKinds(const QStringList& kinds) {
    if (kinds.isEmpty()) {
        return QStringLiteral("unknown");
    }
    QStringList active;
    for (const QString& kind : kinds) {
        if (kind != QLatin1String("none")) {
            active.append(kind);
        }
    }
    if (active.isEmpty()) {
        return QStringLiteral("none");
    }
    // Entries are counted, not distinct kinds: {"wifi", "vpn"} is "mixed", and so is a kind listed
    // twice.
    if (active.size() > 1) {
        return QStringLiteral("mixed");
    }
    static const QStringList known{"wifi", "mobile", "ethernet", "vpn", "bluetooth"};
    // A single kind outside the list becomes "other", which keeps the set of possible answers
    // fixed.
    return known.contains(active.front()) ? active.front() : QStringLiteral("other");
}

void NoPullLogReplies::send(const QJsonObject& message) {
    print(QStringLiteral("ws send failed: no connection for ") + message.value(QStringLiteral("type")).toString());
}

// The store is kept as a reference and must outlive this object; the other collaborators are
// shared, so a copy of the pointer can keep one alive across a wait.
PullLog::PullLog(std::shared_ptr<PullLogReplies> replies, std::shared_ptr<PullLogUploader> uploader,
                 std::shared_ptr<PullLogContents> contents, std::shared_ptr<PullLogFailureReports> failures,
                 ProcessedRequestStore& processed, std::shared_ptr<BreadcrumbTarget> breadcrumbs)
    : replies_(std::move(replies)),
      uploader_(std::move(uploader)),
      contents_(std::move(contents)),
      failures_(std::move(failures)),
      breadcrumbs_(std::move(breadcrumbs)),
      processed_(processed) {}

// Tells suspended coroutines that their object is gone. The flag lives in shared memory and each
// coroutine that checks it holds its own copy of the pointer, so reading it stays valid after this
// destructor.
PullLog::~PullLog() { *alive_ = false; }

PullLog* PullLog::instance() { return pullLogSlot().get(); }

// Replacing the instance destroys the previous one. Its unfinished coroutines then see alive_ as
// false at their next check and return.
void PullLog::setInstance(std::unique_ptr<PullLog> pullLog) { pullLogSlot() = std::move(pullLog); }

// The path depends only on the folder and the id, so a second run of the same request writes to
// the same file instead of leaving another one behind.
QString PullLog::archivePathFor(const QString& requestId) const {
    return QDir(contents_->temporaryFolder())
        .filePath(QStringLiteral("debug_log_") + safeRequestIdForFileName(requestId) + QStringLiteral(".tar.gz"));
}

// The command is taken by value because a coroutine's frame keeps its own copy across suspensions,
// while a reference could outlive what it refers to.
QCoro::Task<void> PullLog::handleCommand(QVariantMap command) {
    auto alive = alive_;
    const QString requestId = textForm(firstOf(command, {"requestId", "request_id", "id"}));
    // Set by handleChecked through a pointer, not returned, so that it is known here even when
    // that call ends in an exception.
    bool added = false;
    bool fatal = false;
    QString error;
    try {
        auto run = handleChecked(command, requestId, &added);
        co_await std::move(run);
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the handler only notes the failure and
        // the closing work, which has to wait, follows below.
        fatal = true;
        error = describeException(std::current_exception());
    }
    if (!*alive) {
        co_return;
    }
    if (fatal) {
        ImLogger::instance().error(kCat, QStringLiteral("handle fatal"),
                                   {{"requestId", requestId}, {"err", error}, {"stack", stackLines(8)}});
        // Without an id there is nothing the server could match an answer to, so the log record is
        // all that remains.
        if (!requestId.isEmpty()) {
            auto close = failAndClose(requestId, QStringLiteral("INTERNAL_ERROR"), error);
            co_await std::move(close);
            if (!*alive) {
                co_return;
            }
        }
    }
    // Only the call that inserted the id removes it. A repeated command that was merely
    // acknowledged leaves added false, and removing the id there would let a third command start
    // the same pull in parallel. The removal comes after failAndClose, so the id still counts as
    // running while a failure is being closed.
    if (added) {
        running_.remove(requestId);
    }
}

bool PullLog::acceptCommand(const QVariantMap& command, const QString& requestId) {
    ImLogger& log = ImLogger::instance();
    const QVariant rawVersion = firstOf(command, {"v", "version"});
    // An absent or non-numeric version counts as 1. A fraction is cut off, so 1.5 is accepted as
    // 1.
    const qint64 version = isNumber(rawVersion) ? truncated(rawVersion) : 1;
    const QVariant rawTarget = firstOf(command, {"targetDeviceId", "target_device_id"});
    const QVariant rawExpire = firstOf(command, {"expireAt", "expiresAt", "expire_at"});
    const QVariant rawDays = firstOf(command, {"timeRangeDays", "time_range_days", "days"});
    log.info(kCat, QStringLiteral("cmd received"),
             {{"requestId", requestId},
              {"v", rawVersion},
              {"targetDeviceId", rawTarget},
              {"expireAt", rawExpire},
              {"timeRangeDays", rawDays},
              {"keys", QStringList(command.keys())}});

    // Checked before the id, so an unsupported command with an id gets an answer. The refusal is
    // only reported, not stored: the same id may come again in a supported form.
    if (version != 1) {
        log.warn(kCat, QStringLiteral("unsupported version"), {{"requestId", requestId}, {"v", version}});
        if (!requestId.isEmpty()) {
            reportFailure(requestId, QStringLiteral("BAD_VERSION"), QStringLiteral("v=") + QString::number(version));
        }
        return false;
    }
    if (requestId.isEmpty()) {
        log.warn(kCat, QStringLiteral("missing requestId"), {{"keys", QStringList(command.keys())}});
        return false;
    }
    return true;
}

bool PullLog::refuseForeignDevice(const QVariantMap& command, const QString& requestId, const QVariantMap& deviceInfo) {
    const QString target = textForm(firstOf(command, {"targetDeviceId", "target_device_id", "deviceId"}));
    const QString local = textForm(deviceInfo.value(QStringLiteral("deviceId")));
    // A command without a target is meant for whichever client receives it. If the device
    // description could not be read, local is empty and every command that names a target is
    // refused.
    if (!target.isEmpty() && target != local) {
        // Both ids leave the device (the answer, the report, the log): masked.
        const QString maskedTarget = maskIdentifier(target);
        const QString maskedLocal = maskIdentifier(local);
        ImLogger::instance().warn(kCat, QStringLiteral("targetDeviceId mismatch"),
                                  {{"requestId", requestId}, {"target", maskedTarget}, {"local", maskedLocal}});
        reportFailure(requestId, QStringLiteral("DEVICE_MISMATCH"),
                      QStringLiteral("target=") + maskedTarget + QStringLiteral(" local=") + maskedLocal);
        return true;
    }
    return false;
}

bool PullLog::refuseExpired(const QVariantMap& command, const QString& requestId) {
    const QVariant rawExpire = firstOf(command, {"expireAt", "expiresAt", "expire_at"});
    qint64 expireAt = isNumber(rawExpire) ? truncated(rawExpire) : 0;
    // Accepts seconds as well as milliseconds: a value below 10^12 is taken as seconds, so
    // 1700000000 becomes 1700000000000. Values from 10^12 upward are left alone.
    if (expireAt > 0 && expireAt < 1'000'000'000'000LL) {
        expireAt *= 1000;
    }
    const qint64 now = Clock::instance().nowMs();
    // Zero, which also stands for an absent or non-numeric expiry, and negative values mean no
    // expiry. A command whose expiry equals the current millisecond is still run.
    if (expireAt > 0 && expireAt < now) {
        ImLogger::instance().warn(kCat, QStringLiteral("cmd expired"),
                                  {{"requestId", requestId}, {"expireAt", expireAt}, {"nowMs", now}});
        reportFailure(requestId, QStringLiteral("EXPIRED"), QStringLiteral("cmd expired"));
        return true;
    }
    return false;
}

void PullLog::answerProcessed(const QString& requestId) {
    print(QStringLiteral("already processed: ") + requestId);
    if (std::optional<QJsonObject> result = loadResult(requestId)) {
        sendDone(requestId, *result);
    } else if (std::optional<QJsonObject> failure = loadFailure(requestId)) {
        // A pull that failed stays failed: it is answered with its failure,
        // never as done.
        reportFailure(requestId, failure->value(QStringLiteral("errorCode")).toString(),
                      failure->value(QStringLiteral("errorMsg")).toString());
    } else {
        // Neither outcome is stored any more, which can happen because ids are remembered for days
        // but only the newest kKeptOutcomes results and failures are kept. The server still gets a
        // closing answer, with a marker in place of a key and zero sizes.
        sendDone(requestId, QJsonObject{{"requestId", requestId},
                                        {"logObjectKey", QStringLiteral("already_processed")},
                                        {"fileSize", 0},
                                        {"fileCount", 0},
                                        {"v", 1}});
    }
}

// Order matters here: refusals come first and leave no trace in running_ or the pending entries,
// then stored outcomes, then pulls in progress. Only a command that passes them all is
// acknowledged as new and run.
QCoro::Task<void> PullLog::handleChecked(QVariantMap command, QString requestId, bool* added) {
    auto alive = alive_;
    ImLogger& log = ImLogger::instance();
    if (!acceptCommand(command, requestId)) {
        co_return;
    }

    QVariantMap deviceInfo;
    try {
        auto read = contents_->deviceInfo();
        deviceInfo = co_await std::move(read);
    } catch (...) {
        // A missing description does not end the pull: it goes on with an empty one, and only a
        // command addressed to a particular device is then refused.
        print(QStringLiteral("deviceInfoProvider failed: ") + describeException(std::current_exception()));
        deviceInfo.clear();
    }
    if (!*alive) {
        co_return;
    }
    if (refuseForeignDevice(command, requestId, deviceInfo) || refuseExpired(command, requestId)) {
        co_return;
    }

    auto check = processed_.isProcessed(requestId);
    const bool handled = co_await std::move(check);
    if (!*alive) {
        co_return;
    }
    if (handled) {
        answerProcessed(requestId);
        co_return;
    }
    // There is no wait between this test and the insert below, so two commands with the same id on
    // one thread cannot both get past it. The repeat is acknowledged again, and the pull already
    // under way sends the final answer.
    if (running_.contains(requestId)) {
        print(QStringLiteral("already running: ") + requestId);
        sendAck(requestId);
        co_return;
    }
    running_.insert(requestId);
    *added = true;

    log.info(kCat, QStringLiteral("before ack"), {{"requestId", requestId}});
    sendAck(requestId);
    log.info(kCat, QStringLiteral("after ack"));
    // Written before the long work starts, so that an interruption during packing or upload leaves
    // an entry for resumePending.
    writePending(requestId, command);
    log.info(kCat, QStringLiteral("pending written"));

    try {
        auto raise = log.setLevel();
        co_await std::move(raise);
    } catch (...) {
        // Raising the level only affects how much is logged; the files that exist are still worth
        // sending, so the pull continues.
        log.warn(kCat, QStringLiteral("setLevel failed"),
                 {{"requestId", requestId}, {"err", describeException(std::current_exception())}});
    }
    if (!*alive) {
        co_return;
    }
    log.info(kCat, QStringLiteral("level set"));

    // A desktop process needs no grant to keep running in the background.
    log.info(kCat, QStringLiteral("bg begin"), {{"requestId", requestId}, {"bgId", QVariant()}});
    // Held back so that "bg end" is logged for a failed pull too, then rethrown for handleCommand
    // to answer as INTERNAL_ERROR.
    std::exception_ptr failure;
    try {
        auto work = packAndUpload(command, requestId, deviceInfo);
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return;
    }
    log.info(kCat, QStringLiteral("bg end"), {{"requestId", requestId}});
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Builds the whole archive in memory. Startup files, the snapshot and single unreadable files are
// optional: each failure is noted and that part left out, so one bad source does not cost the
// server the rest.
QCoro::Task<QByteArray> PullLog::buildArchive(QStringList logFiles, QVariantMap deviceInfo, int days, int* fileCount) {
    // Held across the waits below, as the trail's target must outlive them.
    const std::shared_ptr<BreadcrumbTarget> breadcrumbs = breadcrumbs_;
    QStringList startupFiles;
    try {
        auto list = contents_->startupFiles(days);
        startupFiles = co_await std::move(list);
    } catch (...) {
        ImLogger::instance().warn(kCat, QStringLiteral("read startup logs failed"),
                                  {{"err", describeException(std::current_exception())}});
        startupFiles.clear();
    }

    // A file that vanished since it was listed counts as 0 bytes.
    auto totalBytes = [](const QStringList& files) {
        qint64 total = 0;
        for (const QString& f : files) {
            const QFileInfo info(f);
            total += info.exists() ? info.size() : 0;
        }
        return total;
    };
    breadcrumbs->add(Breadcrumb{QStringLiteral("pack inputs"), QStringLiteral("pull_log"),
                                QVariantMap{{"imFileCount", logFiles.size()},
                                            {"startupFileCount", startupFiles.size()},
                                            {"imTotalBytes", totalBytes(logFiles)},
                                            {"startupTotalBytes", totalBytes(startupFiles)}},
                                Breadcrumb::Level::info, QDateTime::currentDateTimeUtc()});

    // Only this description, which goes into the archive, gets the shortened device id. The full
    // id was needed earlier, when refuseForeignDevice compared it with the target.
    QVariantMap described = deviceInfo;
    if (described.contains(QStringLiteral("deviceId"))) {
        described.insert(QStringLiteral("deviceId"),
                         maskIdentifier(textForm(described.value(QStringLiteral("deviceId")))));
    }
    described.insert(QStringLiteral("clockOffsetMs"), 0);
    // The two clocks are read one right after the other, so the archive holds nearly the same
    // moment in monotonic and in wall-clock time.
    described.insert(QStringLiteral("monotonicMs"), ClockSync::instance().monotonicMs());
    described.insert(QStringLiteral("dumpedAt"), Clock::instance().nowMs());

    LogArchive archive;
    // The description and the snapshot are not log lines and were never
    // redacted: the machine's ids and the home folder are masked here.
    auto masked = [](const QByteArray& json) {
        return LogRedactor::maskIdentifyingValues(QString::fromUtf8(json)).toUtf8();
    };
    archive.add(QStringLiteral("device_info.json"),
                masked(QJsonDocument(QJsonObject::fromVariantMap(described)).toJson(QJsonDocument::Indented)));
    if (LocalStateSnapshotter* snapshotter = contents_->snapshotter()) {
        try {
            auto take = snapshotter->snapshot();
            const QJsonObject state = co_await std::move(take);
            archive.add(QStringLiteral("local_state.json"),
                        masked(QJsonDocument(state).toJson(QJsonDocument::Indented)));
        } catch (...) {
            print(QStringLiteral("local_state snapshot failed: ") + describeException(std::current_exception()));
        }
    }
    // An empty what marks one of the client's own log files; otherwise it is the word put into the
    // console line. It also picks the breadcrumb's text.
    auto addFile = [&archive, &breadcrumbs](const QString& path, const QString& entryName, const QString& what) {
        const QFileInfo info(path);
        // Left before the file is opened, so that after a crash while reading, the trail ends with
        // the file concerned. A size of -1 means the file no longer existed.
        breadcrumbs->add(
            Breadcrumb{what.isEmpty() ? QStringLiteral("tar add im file") : QStringLiteral("tar add startup file"),
                       QStringLiteral("pull_log"),
                       QVariantMap{{"name", info.fileName()}, {"bytes", info.exists() ? info.size() : qint64(-1)}},
                       Breadcrumb::Level::info, QDateTime::currentDateTimeUtc()});
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            print(QStringLiteral("read ") + what + path + QStringLiteral(" failed: ") + file.errorString());
            return;
        }
        archive.add(entryName, file.readAll());
    };
    for (const QString& path : logFiles) {
        addFile(path, QFileInfo(path).fileName(), QString());
    }
    for (const QString& path : startupFiles) {
        // The folder prefix keeps a startup file apart from a client log file of the same name.
        addFile(path, QStringLiteral("startup/") + QFileInfo(path).fileName(), QStringLiteral("startup "));
    }
    *fileCount = archive.count();
    co_return archive.toTarGz();
}

// Does not let a packing error escape: it comes back in failed and error, so that the caller can
// remove the file and wait for failAndClose outside a catch handler.
QCoro::Task<PullLog::PackedArchive> PullLog::packArchive(QStringList files, QVariantMap deviceInfo, int days,
                                                         QString requestId) {
    PackedArchive packed;
    try {
        ChatSdk::instance();
        const QString folder = contents_->temporaryFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            throw std::runtime_error("no temporary folder");
        }
        // Stored before anything is written, because the caller uses it to remove a half-written
        // archive.
        packed.path = archivePathFor(requestId);
        // The name comes from outside: it must name a file directly inside
        // the temporary folder.
        if (QFileInfo(packed.path).absolutePath() != QDir(folder).absolutePath()) {
            throw std::runtime_error("archive path leaves the temporary folder");
        }
        auto build = buildArchive(files, deviceInfo, days, &packed.fileCount);
        const QByteArray bytes = co_await std::move(build);
        QFile out(packed.path);
        // A short write counts as a failure. QFile buffers its output, so a full disk may only
        // show at flush(); without that test a truncated archive could be uploaded.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush()) {
            throw std::runtime_error(("cannot write " + packed.path + ": " + out.errorString()).toStdString());
        }
        out.close();
        packed.size = bytes.size();
    } catch (...) {
        packed.failed = true;
        packed.error = describeException(std::current_exception());
    }
    co_return packed;
}

// Makes up to kUploadAttempts tries and returns what they left behind; judging the outcome is left
// to closeAfterUpload.
QCoro::Task<PullLog::UploadAttempts> PullLog::uploadWithRetries(QString archivePath, QString requestId) {
    auto alive = alive_;
    ImLogger& log = ImLogger::instance();
    UploadAttempts result;
    for (int attempt = 1; attempt <= kUploadAttempts; ++attempt) {
        if (attempt > 1) {
            breadcrumbs_->add(Breadcrumb{
                QStringLiteral("upload retry"), QStringLiteral("pull_log"),
                QVariantMap{{"attempt", attempt},
                            {"lastErr", result.lastThrown.isEmpty() ? QStringLiteral("null") : result.lastThrown}},
                Breadcrumb::Level::info, QDateTime::currentDateTimeUtc()});
            // attempt - 2 turns the attempt into an index: the second waits kRetryDelaysMs[0], 1
            // s, and the third kRetryDelaysMs[1], 3 s. Raising kUploadAttempts therefore needs
            // another delay in the table, or this reads past its end.
            auto wait = Clock::instance().sleep(kRetryDelaysMs[attempt - 2]);
            co_await std::move(wait);
            if (!*alive) {
                co_return result;
            }
        }
        PullLogUpload answer;
        try {
            auto upload = uploader_->upload(archivePath, kCategory, requestId);
            answer = co_await std::move(upload);
        } catch (...) {
            result.lastThrown = describeException(std::current_exception());
            // A throw is turned into an unsuccessful answer carrying the exception's text, so it
            // is logged and retried exactly like a failure the uploader returned.
            answer = PullLogUpload{false, {}, {}, std::nullopt, result.lastThrown};
        }
        if (!*alive) {
            co_return result;
        }
        result.last = answer;
        log.info(kCat, QStringLiteral("upload returned"),
                 {{"requestId", requestId},
                  {"attempt", attempt},
                  {"success", answer.success},
                  {"objectKey", answer.objectKey},
                  {"fileSize", answer.fileSize ? QVariant(*answer.fileSize) : QVariant()},
                  {"error", answer.error}});
        // Success without an object key or url is of no use to the server, which could not find
        // the archive, so it is retried as well.
        if (answer.success && (!answer.objectKey.isEmpty() || !answer.url.isEmpty())) {
            break;
        }
        // Overwritten by each unsuccessful attempt, so it describes the latest one: a third
        // attempt without an error text leaves "attempt 3 failed".
        result.lastErrorText = answer.error.isEmpty()
                                   ? QStringLiteral("attempt ") + QString::number(attempt) + QStringLiteral(" failed")
                                   : answer.error;
    }
    co_return result;
}

QCoro::Task<void> PullLog::closeAfterUpload(QString requestId, UploadAttempts attempts, qint64 archiveSize,
                                            int fileCount) {
    const std::optional<PullLogUpload>& last = attempts.last;
    if (!last) {
        auto close = failAndClose(
            requestId, QStringLiteral("UPLOAD_FAILED"),
            attempts.lastThrown.isEmpty() ? QStringLiteral("upload failed (all retries threw)") : attempts.lastThrown);
        co_await std::move(close);
    } else if (!last->success) {
        QString message = !attempts.lastErrorText.isEmpty() ? attempts.lastErrorText
                          : !last->error.isEmpty()          ? last->error
                                                            : QStringLiteral("upload failed");
        auto close = failAndClose(requestId, QStringLiteral("UPLOAD_FAILED"), message);
        co_await std::move(close);
    } else if (last->objectKey.isEmpty() && last->url.isEmpty()) {
        // The uploader claimed success to the end but never said where the archive is; a code of
        // its own keeps this apart from a failed transfer.
        auto close = failAndClose(requestId, QStringLiteral("UPLOAD_NO_LOCATION"),
                                  QStringLiteral("upload returned no objectKey/url, success=true, fileSize=") +
                                      (last->fileSize ? QString::number(*last->fileSize) : QStringLiteral("null")));
        co_await std::move(close);
    } else {
        // logObjectKey is always filled, with the url standing in for a missing key, while
        // objectKey and logUrl appear only when the upload returned them. The size the uploader
        // reported wins over the local one: without it, an archive of 5000 bytes is reported as
        // 5000.
        QJsonObject record{{"requestId", requestId},
                           {"logObjectKey", last->objectKey.isEmpty() ? last->url : last->objectKey},
                           {"fileSize", last->fileSize ? *last->fileSize : archiveSize},
                           {"fileCount", fileCount},
                           {"v", 1}};
        if (!last->objectKey.isEmpty()) {
            record.insert(QStringLiteral("objectKey"), last->objectKey);
        }
        if (!last->url.isEmpty()) {
            record.insert(QStringLiteral("logUrl"), last->url);
        }
        // Stored before it is sent: the connection may drop the message, and a repeated command
        // can then still be answered with this record.
        saveResult(requestId, record);
        sendDone(requestId, record);
        auto close = clearPending(requestId);
        co_await std::move(close);
    }
}

QCoro::Task<void> PullLog::packAndUpload(QVariantMap command, QString requestId, QVariantMap deviceInfo) {
    auto alive = alive_;
    ImLogger& log = ImLogger::instance();
    log.info(kCat, QStringLiteral("pack&upload enter"), {{"requestId", requestId}});
    const QVariant rawDays = firstOf(command, {"timeRangeDays", "time_range_days", "days"});
    // A missing or non-numeric range falls back to kDefaultDays; a fraction is cut off, so 2.9
    // days means 2.
    const int days = isNumber(rawDays) ? static_cast<int>(truncated(rawDays)) : kDefaultDays;

    // Listing first on its own: a failure here is a read failure.
    QString listError;
    bool listFailed = false;
    QStringList files;
    try {
        auto list = contents_->logFiles(days);
        files = co_await std::move(list);
        log.info(kCat, QStringLiteral("logs listed"), {{"requestId", requestId}, {"count", files.size()}});
    } catch (...) {
        listFailed = true;
        listError = describeException(std::current_exception());
    }
    if (!*alive) {
        co_return;
    }
    if (listFailed) {
        log.error(kCat, QStringLiteral("read logs failed"), {{"err", listError}});
        auto close = failAndClose(requestId, QStringLiteral("READ_FAILED"), listError);
        co_await std::move(close);
        co_return;
    }

    auto pack = packArchive(files, deviceInfo, days, requestId);
    const PackedArchive packed = co_await std::move(pack);
    const QString& archivePath = packed.path;
    if (!*alive) {
        co_return;
    }
    if (packed.failed) {
        log.error(kCat, QStringLiteral("pack failed"),
                  {{"requestId", requestId}, {"err", packed.error}, {"stack", stackLines(8)}});
        // The path is empty when packing failed before a name was chosen; otherwise a partial file
        // may be lying there.
        if (!archivePath.isEmpty()) {
            QFile::remove(archivePath);
        }
        auto close = failAndClose(requestId, QStringLiteral("PACK_FAILED"), packed.error);
        co_await std::move(close);
        co_return;
    }
    log.info(kCat, QStringLiteral("packed"),
             {{"requestId", requestId}, {"archiveSize", packed.size}, {"fileCount", packed.fileCount}});
    log.info(kCat, QStringLiteral("before upload"), {{"requestId", requestId}, {"archivePath", archivePath}});

    auto upload = uploadWithRetries(archivePath, requestId);
    UploadAttempts attempts = co_await std::move(upload);
    if (!*alive) {
        co_return;
    }
    auto close = closeAfterUpload(requestId, std::move(attempts), packed.size, packed.fileCount);
    co_await std::move(close);
    // Reached after a failed upload as well as a successful one, so neither leaves the archive in
    // the temporary folder. It uses only a local path, so it needs no look at alive_ after the
    // wait.
    QFile::remove(archivePath);
}

// Absorbs what the connection throws. If sendDone let it through, handleCommand would treat a
// finished pull as fatal and report INTERNAL_ERROR for it.
void PullLog::send(const QJsonObject& message) {
    try {
        replies_->send(message);
    } catch (...) {
        print(QStringLiteral("ws send failed: ") + describeException(std::current_exception()));
    }
}

void PullLog::sendAck(const QString& requestId) {
    send(QJsonObject{{"v", 1}, {"type", QStringLiteral("pull_log_ack")}, {"requestId", requestId}});
}

void PullLog::sendDone(const QString& requestId, const QJsonObject& result) {
    QJsonObject message{{"v", 1}, {"type", QStringLiteral("pull_log_done")}};
    for (auto it = result.begin(); it != result.end(); ++it) {
        message.insert(it.key(), it.value());
    }
    // Set after the copy, since insert() replaces an existing value: a stored record cannot change
    // the message's version, type or id.
    message.insert(QStringLiteral("v"), 1);
    message.insert(QStringLiteral("type"), QStringLiteral("pull_log_done"));
    message.insert(QStringLiteral("requestId"), requestId);
    send(message);
}

// Reports and answers but stores nothing. The refusals call it directly, so a refused id is
// checked afresh next time; failAndClose adds the storing for a pull that was taken on.
void PullLog::reportFailure(const QString& requestId, const QString& code, const QString& message) {
    // A report that cannot be made never keeps the answer from the server.
    try {
        failures_->report(
            QStringLiteral("pull_log_failed: ") + code,
            {{QStringLiteral("feature"), QStringLiteral("pull_log")},
             {QStringLiteral("errorCode"), code},
             {QStringLiteral("osType"), PlatformInfo::osType()}},
            {{"requestId", requestId}, {"errorCode", code}, {"errorMsg", message}, {"osVersion", osVersionText()}});
    } catch (...) {
    }
    send(QJsonObject{{"v", 1},
                     {"type", QStringLiteral("pull_log_failed")},
                     {"requestId", requestId},
                     {"errorCode", code},
                     {"errorMsg", message},
                     {"osType", PlatformInfo::osType()},
                     {"osVersion", osVersionText()}});
}

QCoro::Task<void> PullLog::failAndClose(QString requestId, QString code, QString message) {
    reportFailure(requestId, code, message);
    saveFailure(requestId, code, message);
    auto close = clearPending(requestId);
    co_await std::move(close);
}

}  // namespace qv
