#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/logging/breadcrumb.h"

namespace qv {

struct CrashUser {
    QString id;
    std::optional<QString> username;
    std::optional<QString> email;
    bool operator==(const CrashUser&) const = default;
};

// What every event carries from the client's current scope.
struct CrashScope {
    std::optional<CrashUser> user;
    QMap<QString, QString> tags;
};

struct CrashException {
    std::optional<QString> type;
    std::optional<QString> value;
};

// One report of an error.
struct CrashEvent {
    QString eventId;
    QDateTime timestamp;  // UTC
    QString level = QStringLiteral("error");
    std::optional<QString> errorText;  // the captured error's text
    std::optional<QString> message;
    QList<CrashException> exceptions;
    QString stackTrace;
    QMap<QString, QString> tags;
    std::optional<CrashUser> user;
    QList<Breadcrumb> breadcrumbs;
    QString environment;
    QString release;
};

struct CrashReporterOptions {
    QString dsn;
    double sampleRate = 1.0;  // share of error events sent
    std::optional<double> tracesSampleRate;
    bool autoSessionTracking = true;
    QString environment;
    QString release;
    int maxBreadcrumbs = 100;
    // Answers the event to send, or none to drop it.
    std::function<std::optional<CrashEvent>(CrashEvent)> beforeSend;
};

// The error-monitoring client as the program uses it: started once by the
// process entry with an option set-up and the application runner, which it
// calls once it has started; until then (and in a process where it never
// starts) scope changes, captures and breadcrumbs do nothing.
//
// The operations are coroutines: create the task before awaiting it when an
// argument has to be converted (GCC 12 mishandles converted temporaries
// inside a co_await expression).
class CrashReporterClient {
public:
    using OptionsSetup = std::function<void(CrashReporterOptions&)>;
    using AppRunner = std::function<QCoro::Task<void>()>;

    virtual ~CrashReporterClient() = default;

    // Completes when the runner's task has completed.
    virtual QCoro::Task<void> start(OptionsSetup setup, AppRunner runner) = 0;
    virtual bool started() const = 0;
    virtual void configureScope(const std::function<void(CrashScope&)>& change) = 0;
    // Completes when the report has been delivered or dropped.
    virtual QCoro::Task<void> captureException(QString error, QString stackTrace, QMap<QString, QString> tags) = 0;
    virtual void addBreadcrumb(const Breadcrumb& breadcrumb) = 0;

    // The process's client (our own monitoring client unless replaced).
    static CrashReporterClient& instance();
    // Installs a client (nullptr restores the default); the caller keeps it.
    static void setInstance(CrashReporterClient* client);
};

// The client's breadcrumb trail as the loggers' target; the client must
// outlive the loggers it is attached to (the process's does).
class CrashReporterBreadcrumbs final : public BreadcrumbTarget {
public:
    explicit CrashReporterBreadcrumbs(CrashReporterClient& client) : client_(client) {}
    void add(const Breadcrumb& breadcrumb) override { client_.addBreadcrumb(breadcrumb); }

private:
    CrashReporterClient& client_;
};

}  // namespace qv
