/*
 * Turns captured errors into JSON reports and posts them, drawing on one scope and one bounded
 * breadcrumb queue that the reports share. start comes first: until it has run, scope changes,
 * breadcrumbs and captures are dropped. A captured error then becomes an event, passes sampling
 * and the beforeSend filter, is encoded with its free texts redacted and is posted once. Uncaught
 * errors join the same path through the handler that start installs.
 */
#include "core/boot/monitoring_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>
#include <memory>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/error_hooks.h"
#include "core/logging/log_line.h"
#include "core/logging/log_redactor.h"

namespace qv {
namespace {

// An absent text becomes an explicit JSON null, so the key stays in the report and differs from an
// empty text.
QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject tagsJson(const QMap<QString, QString>& tags) {
    QJsonObject object;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        object.insert(it.key(), it.value());
    }
    return object;
}

}  // namespace

MonitoringClient::MonitoringClient(Transport transport, std::function<double()> random)
    : transport_(std::move(transport)), random_(std::move(random)) {
    // Calling an empty std::function throws, so a default source is filled in here. It yields
    // values from 0 up to but not including 1, which the sampling test relies on.
    if (!random_) {
        random_ = [] { return QRandomGenerator::global()->generateDouble(); };
    }
}

MonitoringClient::~MonitoringClient() = default;

// Takes effect once; a later call returns before its setup or its runner is used. With a runner
// given, the task ends only when the application's own task does.
QCoro::Task<void> MonitoringClient::start(OptionsSetup setup, AppRunner runner) {
    if (started_) {
        co_return;
    }
    if (setup) {
        setup(options_);
    }
    // Parsed after setup, because setup is what fills in the options the DSN is read from.
    dsn_ = MonitoringDsn::parse(options_.dsn);
    if (!dsn_) {
        debugConsolePrint(QStringLiteral("[Monitoring] no valid DSN: reports stay on this device"));
    }
    // Set before the handler is installed and the runner starts, so that errors and breadcrumbs
    // from the application's first moments are accepted.
    started_ = true;
    // The new handler must know the one it replaces, yet that one is only returned by the call
    // that installs the new handler. The shared holder bridges this: the lambda captures it empty
    // and the assignment fills it afterwards.
    auto previous = std::make_shared<UncaughtErrorHandler>();
    *previous =
        setUncaughtErrorHandler([this, previous, alive = guard_.token()](const QString& error, const QString& trace) {
            // The handler can outlive this client, so the token is checked before the captured
            // this pointer is used. With the client gone, errors still pass to the earlier
            // handler.
            if (alive) {
                spawn(captureException(error, trace, {{QStringLiteral("handled"), QStringLiteral("no")}}),
                      QStringLiteral("uncaught error report"));
            }
            return *previous ? (*previous)(error, trace) : false;
        });
    if (runner) {
        auto app = runner();
        co_await std::move(app);
    }
}

void MonitoringClient::configureScope(const std::function<void(CrashScope&)>& change) {
    if (started_ && change) {
        change(scope_);
    }
}

void MonitoringClient::addBreadcrumb(const Breadcrumb& breadcrumb) {
    if (!started_) {
        return;
    }
    // Drops the oldest entries first: with a limit of 2, a third breadcrumb pushes out the first.
    // The clamp to 0 matters because a negative limit cast to size_t would become huge and the
    // queue would never be trimmed.
    breadcrumbs_.push_back(breadcrumb);
    while (breadcrumbs_.size() > static_cast<size_t>(std::max(0, options_.maxBreadcrumbs))) {
        breadcrumbs_.pop_front();
    }
}

QCoro::Task<void> MonitoringClient::captureException(QString error, QString stackTrace, QMap<QString, QString> tags) {
    if (!started_ || !dsn_) {
        co_return;
    }
    // The event copies the scope and breadcrumbs before anything is awaited, so later changes to
    // them do not alter this report.
    CrashEvent event;
    event.eventId = QUuid::createUuid().toString(QUuid::Id128);
    event.timestamp = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::UTC);
    event.errorText = error;
    event.exceptions.append(CrashException{QStringLiteral("Error"), error});
    event.stackTrace = stackTrace;
    event.tags = scope_.tags;
    // Inserted after the scope's tags, so a tag given with the call replaces a scope tag of the
    // same key.
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        event.tags.insert(it.key(), it.value());
    }
    event.user = scope_.user;
    event.breadcrumbs = QList<Breadcrumb>(breadcrumbs_.begin(), breadcrumbs_.end());
    event.environment = options_.environment;
    event.release = options_.release;
    // With a rate of 0.25, a draw of 0.1 goes on and 0.3 is dropped. A rate of 1 keeps every
    // report under the default source, and 0 keeps none.
    if (random_() >= options_.sampleRate) {
        co_return;
    }
    // The filter sees the texts before redaction, which happens only in encodeEvent, so whatever
    // it adds to those texts is redacted too. Returning no value drops the report. The event was
    // moved away, so it must be refilled from the result.
    if (options_.beforeSend) {
        std::optional<CrashEvent> kept = options_.beforeSend(std::move(event));
        if (!kept) {
            co_return;
        }
        event = std::move(*kept);
    }
    auto delivery = deliver(std::move(event));
    co_await std::move(delivery);
}

QCoro::Task<void> MonitoringClient::deliver(CrashEvent event) {
    if (!transport_ || !dsn_) {
        co_return;
    }
    const QUrl endpoint = dsn_->eventsEndpoint();
    const HttpHeaders headers{{"Content-Type", "application/json"}, {"X-Monitoring-Key", dsn_->publicKey.toUtf8()}};
    // Encoding, posting and waiting all sit inside the try, so a failure there ends as a console
    // line and does not reach the code that captured the error.
    try {
        auto post = transport_(endpoint, encodeEvent(event), headers, kDeliveryBoundMs);
        const PlainHttpResponse response = co_await std::move(post);
        // Only 200 to 299 counts as accepted. Another status, a redirect included, is printed and
        // the report is not sent again.
        if (response.status < 200 || response.status >= 300) {
            debugConsolePrint(QStringLiteral("[Monitoring] report refused: HTTP ") + QString::number(response.status));
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Monitoring] report not delivered: ") +
                          describeException(std::current_exception()));
    }
}

QByteArray MonitoringClient::encodeEvent(const CrashEvent& event) {
    // Free texts may quote what a user typed or received.
    auto redacted = [](const std::optional<QString>& text) -> std::optional<QString> {
        return text ? std::optional<QString>(LogRedactor::redactString(*text)) : std::nullopt;
    };
    QJsonObject object;
    object.insert(QStringLiteral("eventId"), event.eventId);
    object.insert(QStringLiteral("timestamp"), formatUtcTimestamp(event.timestamp));
    object.insert(QStringLiteral("level"), event.level);
    object.insert(QStringLiteral("environment"), event.environment);
    object.insert(QStringLiteral("release"), event.release);
    object.insert(QStringLiteral("error"), optionalText(redacted(event.errorText)));
    object.insert(QStringLiteral("message"), optionalText(redacted(event.message)));
    QJsonArray exceptions;
    for (const CrashException& e : event.exceptions) {
        exceptions.append(QJsonObject{{QStringLiteral("type"), optionalText(e.type)},
                                      {QStringLiteral("value"), optionalText(redacted(e.value))}});
    }
    object.insert(QStringLiteral("exceptions"), exceptions);
    object.insert(QStringLiteral("stackTrace"), LogRedactor::redactString(event.stackTrace));
    object.insert(QStringLiteral("tags"), tagsJson(event.tags));
    // Without a user the whole key is left out, whereas a user lacking a name or email keeps those
    // keys with null.
    if (event.user) {
        object.insert(QStringLiteral("user"),
                      QJsonObject{{QStringLiteral("id"), event.user->id},
                                  {QStringLiteral("username"), optionalText(event.user->username)},
                                  {QStringLiteral("email"), optionalText(event.user->email)}});
    }
    QJsonArray crumbs;
    for (const Breadcrumb& b : event.breadcrumbs) {
        QJsonObject crumb{{QStringLiteral("timestamp"), formatUtcTimestamp(b.timestamp)},
                          {QStringLiteral("level"), b.level == Breadcrumb::Level::error  ? QStringLiteral("error")
                                                    : b.level == Breadcrumb::Level::info ? QStringLiteral("info")
                                                                                         : QStringLiteral("warning")},
                          {QStringLiteral("category"), b.category},
                          {QStringLiteral("message"), b.message}};
        // Data that cannot be encoded is replaced by a marker, so one bad breadcrumb does not cost
        // the whole report.
        if (b.data) {
            try {
                crumb.insert(QStringLiteral("data"), toStrictJson(*b.data));
            } catch (...) {
                crumb.insert(QStringLiteral("data"), QStringLiteral("<unencodable>"));
            }
        }
        crumbs.append(crumb);
    }
    object.insert(QStringLiteral("breadcrumbs"), crumbs);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace qv
