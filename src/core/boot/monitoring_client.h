#pragma once

#include <QByteArray>
#include <deque>
#include <functional>

#include "core/base/life_guard.h"
#include "core/boot/crash_reporter_client.h"
#include "core/boot/monitoring_dsn.h"
#include "core/boot/plain_http.h"

namespace qv {

// The client's own error-monitoring client: keeps the scope and the latest
// breadcrumbs, builds an event per captured error (free texts redacted like
// log fields), samples and filters it and posts it as JSON to the endpoint
// the DSN names. An invalid DSN leaves it started but silent. Once started it
// also reports uncaught errors, before passing them on.
class MonitoringClient final : public CrashReporterClient {
public:
    static constexpr qint64 kDeliveryBoundMs = 10'000;

    using Transport = std::function<QCoro::Task<PlainHttpResponse>(QUrl, QByteArray, HttpHeaders, qint64)>;

    explicit MonitoringClient(Transport transport = plainHttpPost, std::function<double()> random = {});
    ~MonitoringClient() override;

    QCoro::Task<void> start(OptionsSetup setup, AppRunner runner) override;
    bool started() const override { return started_; }
    void configureScope(const std::function<void(CrashScope&)>& change) override;
    QCoro::Task<void> captureException(QString error, QString stackTrace, QMap<QString, QString> tags) override;
    void addBreadcrumb(const Breadcrumb& breadcrumb) override;

    const CrashReporterOptions& options() const { return options_; }
    const std::optional<MonitoringDsn>& dsn() const { return dsn_; }
    const CrashScope& scope() const { return scope_; }
    const std::deque<Breadcrumb>& breadcrumbs() const { return breadcrumbs_; }

    // The JSON body of one event.
    static QByteArray encodeEvent(const CrashEvent& event);

private:
    QCoro::Task<void> deliver(CrashEvent event);

    Transport transport_;
    std::function<double()> random_;
    CrashReporterOptions options_;
    std::optional<MonitoringDsn> dsn_;
    bool started_ = false;
    CrashScope scope_;
    std::deque<Breadcrumb> breadcrumbs_;
    LifeGuard guard_;
};

}  // namespace qv
