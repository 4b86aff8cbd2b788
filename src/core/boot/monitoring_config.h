#pragma once

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/boot/plain_http.h"

namespace qv {

// Where the error-monitoring client sends its reports, as the server last
// said (kept in the preferences under "jiankong.*").
struct MonitoringConfig {
    QString dsn;  // never empty
    bool enabled = true;
    std::optional<QString> environment;
    std::optional<double> tracesSampleRate;

    bool operator==(const MonitoringConfig&) const = default;
};

// Restores the stored monitoring configuration and refreshes it from
// "/api/client/config/monitoring" on the current API base URL. `current` is
// the configuration in force (none at first).
class MonitoringConfigService {
public:
    static constexpr qint64 kRequestBoundMs = 4'000;

    // The process's, over the current API server.
    static MonitoringConfigService& instance();
    explicit MonitoringConfigService(std::shared_ptr<PlainApiServer> server);

    // The stored configuration, or none without a stored DSN. Read failures
    // propagate.
    QCoro::Task<std::optional<MonitoringConfig>> restore();
    // The server's configuration, stored and made current; none when the
    // server gives none or a bad answer (current stays). Fails only when the
    // base URL does not parse.
    QCoro::Task<std::optional<MonitoringConfig>> refresh();
    // The four keys, written or removed in order.
    QCoro::Task<void> save(MonitoringConfig config);

    const std::optional<MonitoringConfig>& current() const { return current_; }
    void setCurrentForTests(std::optional<MonitoringConfig> config) { current_ = std::move(config); }

    // The configuration in an answer body, or none (also for values of the
    // wrong type).
    static std::optional<MonitoringConfig> parseAnswer(const QByteArray& body);

private:
    std::shared_ptr<PlainApiServer> server_;
    std::optional<MonitoringConfig> current_;
};

}  // namespace qv
