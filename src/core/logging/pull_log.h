#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class BreadcrumbTarget;
class LocalStateSnapshotter;
class ProcessedRequestStore;

// What one upload attempt answered.
struct PullLogUpload {
    bool success = false;
    QString url;
    QString objectKey;
    std::optional<qint64> fileSize;
    QString error;
};

// Where a pull's messages to the server go: the real-time connection,
// which drops one while it is not connected.
class PullLogReplies {
public:
    virtual ~PullLogReplies() = default;
    virtual void send(const QJsonObject& message) = 0;
};

// The loggers wired without a connection (the core's own boot, before the
// application's wiring): no message leaves, and each one is printed as not
// sent.
class NoPullLogReplies final : public PullLogReplies {
public:
    void send(const QJsonObject& message) override;
};

// The upload of a packed archive to the server's file storage.
class PullLogUploader {
public:
    virtual ~PullLogUploader() = default;
    virtual QCoro::Task<PullLogUpload> upload(QString path, QString category, QString requestId) = 0;
};

// What an archive is made of and where it is packed: the device
// description, the client's own log files and the start-up diagnostics'
// files of the last days, the local-state snapshot, the temporary folder.
class PullLogContents {
public:
    virtual ~PullLogContents() = default;
    virtual QCoro::Task<QVariantMap> deviceInfo() = 0;
    virtual QCoro::Task<QStringList> logFiles(int days) = 0;
    virtual QCoro::Task<QStringList> startupFiles(int days) = 0;
    // Null while there is none: the archive then has no snapshot.
    virtual LocalStateSnapshotter* snapshotter() = 0;
    virtual QString temporaryFolder() = 0;
};

// Reports a failed pull to the error-monitoring service (message, tags,
// context).
class PullLogFailureReports {
public:
    virtual ~PullLogFailureReports() = default;
    virtual void report(const QString& message, const QMap<QString, QString>& tags, const QVariantMap& context) = 0;
};

// The server's request for this client's diagnostic logs, commanded over
// the WebSocket: checks the command, acknowledges it, raises the log level
// for a day, packs the client's own log files, a device description and a
// snapshot of the local state into one tar.gz in the private temporary
// folder, uploads it and reports "pull_log_done" or "pull_log_failed". A
// handled request id is remembered (ProcessedRequestStore) and a repeated
// command is answered from what was stored: the result of a pull that
// succeeded, the failure of one that failed. A pending entry in the
// preferences lets a later start resume or expire an interrupted pull.
class PullLog {
public:
    static constexpr qint64 kPendingTtlMs = 24LL * 60 * 60 * 1000;
    static constexpr int kDefaultDays = 7;
    static constexpr int kUploadAttempts = 3;
    static constexpr qint64 kRetryDelaysMs[] = {1'000, 3'000};
    // Stored outcomes (results and failures, each counted on its own) kept
    // for repeated commands; older ones are removed when one is written.
    static constexpr int kKeptOutcomes = 20;

    // processed: the handled request ids and their stored outcomes (the
    // process's own in the application); breadcrumbs: where the packing and
    // upload steps leave their trail for a later crash report.
    PullLog(std::shared_ptr<PullLogReplies> replies, std::shared_ptr<PullLogUploader> uploader,
            std::shared_ptr<PullLogContents> contents, std::shared_ptr<PullLogFailureReports> failures,
            ProcessedRequestStore& processed, std::shared_ptr<BreadcrumbTarget> breadcrumbs);
    ~PullLog();
    PullLog(const PullLog&) = delete;
    PullLog& operator=(const PullLog&) = delete;

    // Never throws; every outcome is a message to the server, a log record
    // or a debug-console line.
    QCoro::Task<void> handleCommand(QVariantMap command);
    // Resumes or expires the pending entries a previous run left behind.
    QCoro::Task<void> resumePending();

    bool isRunning(const QString& requestId) const { return running_.contains(requestId); }
    // The archive of a request: "debug_log_" + the id's safe form + ".tar.gz".
    QString archivePathFor(const QString& requestId) const;

    // The process's executor; null until the boot wire-up creates it.
    static PullLog* instance();
    static void setInstance(std::unique_ptr<PullLog> pullLog);

    static inline const QString kPendingPrefix = QStringLiteral("pending_pull_log:");
    static inline const QString kResultPrefix = QStringLiteral("pull_log_result:");
    static inline const QString kFailurePrefix = QStringLiteral("pull_log_failure:");

private:
    // The checks before a command is taken on, each answering the refusal it
    // finds; true means go on (accept) or stop (refuse).
    bool acceptCommand(const QVariantMap& command, const QString& requestId);
    bool refuseForeignDevice(const QVariantMap& command, const QString& requestId, const QVariantMap& deviceInfo);
    bool refuseExpired(const QVariantMap& command, const QString& requestId);
    // A repeated command is answered with the outcome it had the first time.
    void answerProcessed(const QString& requestId);
    QCoro::Task<void> handleChecked(QVariantMap command, QString requestId, bool* added);
    QCoro::Task<void> packAndUpload(QVariantMap command, QString requestId, QVariantMap deviceInfo);
    struct PackedArchive {
        QString path;
        int fileCount = 0;
        qint64 size = 0;
        bool failed = false;
        QString error;
    };
    struct UploadAttempts {
        std::optional<PullLogUpload> last;  // none: every attempt threw
        QString lastThrown;
        QString lastErrorText;
    };
    QCoro::Task<PackedArchive> packArchive(QStringList files, QVariantMap deviceInfo, int days, QString requestId);
    QCoro::Task<UploadAttempts> uploadWithRetries(QString archivePath, QString requestId);
    // Answers the command from the last attempt's outcome and marks it handled.
    QCoro::Task<void> closeAfterUpload(QString requestId, UploadAttempts attempts, qint64 archiveSize, int fileCount);
    QCoro::Task<QByteArray> buildArchive(QStringList logFiles, QVariantMap deviceInfo, int days, int* fileCount);
    void reportFailure(const QString& requestId, const QString& code, const QString& message);
    // reportFailure, the failure remembered for repeated commands, and the
    // request marked handled.
    QCoro::Task<void> failAndClose(QString requestId, QString code, QString message);
    void sendAck(const QString& requestId);
    void sendDone(const QString& requestId, const QJsonObject& result);
    void send(const QJsonObject& message);
    void writePending(const QString& requestId, const QVariantMap& command);
    QCoro::Task<void> clearPending(QString requestId);
    void saveResult(const QString& requestId, const QJsonObject& record);
    std::optional<QJsonObject> loadResult(const QString& requestId) const;
    void saveFailure(const QString& requestId, const QString& code, const QString& message);
    std::optional<QJsonObject> loadFailure(const QString& requestId) const;
    // Stores an outcome under prefix + id and prunes that prefix's entries
    // to the newest kKeptOutcomes.
    void saveOutcome(const QString& prefix, const QString& requestId, QJsonObject record);
    std::shared_ptr<PullLogReplies> replies_;
    std::shared_ptr<PullLogUploader> uploader_;
    std::shared_ptr<PullLogContents> contents_;
    std::shared_ptr<PullLogFailureReports> failures_;
    std::shared_ptr<BreadcrumbTarget> breadcrumbs_;
    ProcessedRequestStore& processed_;
    QSet<QString> running_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A form of the request id that is safe as part of one file name: only
// letters, digits, "-", "_" and "."; anything else becomes "_", and a form
// that had to change (or be shortened) gets a digest of the id, so two
// different ids never share an archive.
QString safeRequestIdForFileName(const QString& requestId);

// The "networkType" of the device description from the connection kinds
// (texts "wifi", "mobile", ...): "unknown" without results, "none", one kind,
// or "mixed".
QString networkTypeFromKinds(const QStringList& kinds);

}  // namespace qv
