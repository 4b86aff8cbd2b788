/*
 * Keeps the error-monitoring configuration in the preferences and brings it up to date over HTTP.
 * restore() reads the stored keys into current_; refresh() asks the server, passes the body
 * through parseAnswer(), writes the result with save() and only then replaces current_. Both work
 * on the same four keys, so what a successful refresh stores is what a later restore() reads back.
 * An answer that is missing or unusable leaves current_ as it was.
 */
#include "core/boot/monitoring_config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "core/boot/real_preference.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"

namespace qv {
namespace {

const QString kDsnKey = QStringLiteral("jiankong.dsn");
const QString kEnabledKey = QStringLiteral("jiankong.enabled");
const QString kEnvironmentKey = QStringLiteral("jiankong.environment");
const QString kRateKey = QStringLiteral("jiankong.tracesSampleRate");

// A missing key reads as Undefined and an explicit null as Null; both count as not given, so an
// optional field keeps its default.
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

}  // namespace

MonitoringConfigService& MonitoringConfigService::instance() {
    // Lives for the process.
    static MonitoringConfigService* service = new MonitoringConfigService(std::make_shared<CurrentPlainApiServer>());
    return *service;
}

MonitoringConfigService::MonitoringConfigService(std::shared_ptr<PlainApiServer> server) : server_(std::move(server)) {}

QCoro::Task<std::optional<MonitoringConfig>> MonitoringConfigService::restore() {
    const std::optional<QString> dsn = co_await prefsGetString(kDsnKey);
    // An empty stored text counts as no DSN, which keeps the rule that a configuration's dsn is
    // never empty.
    if (!dsn || dsn->isEmpty()) {
        current_.reset();
        co_return std::nullopt;
    }
    MonitoringConfig config;
    config.dsn = *dsn;
    const std::optional<bool> enabled = co_await prefsGetBool(kEnabledKey);
    // A DSN stored without the enabled key counts as enabled, the same default as in the struct.
    config.enabled = enabled.value_or(true);
    config.environment = co_await prefsGetString(kEnvironmentKey);
    config.tracesSampleRate = co_await prefsGetReal(kRateKey);
    current_ = config;
    // The local, not the member: a co_return of a member moves it out.
    co_return config;
}

std::optional<MonitoringConfig> MonitoringConfigService::parseAnswer(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonValue dataValue = doc.object().value(QStringLiteral("data"));
    if (!dataValue.isObject()) {
        return std::nullopt;
    }
    const QJsonObject data = dataValue.toObject();
    const QJsonValue dsn = data.value(QStringLiteral("dsn"));
    if (absent(dsn) || !dsn.isString()) {
        return std::nullopt;
    }
    MonitoringConfig config;
    // Trimmed before the emptiness test, so a DSN of blanks alone is refused like an empty one.
    config.dsn = dsn.toString().trimmed();
    if (config.dsn.isEmpty()) {
        return std::nullopt;
    }
    const QJsonValue enabled = data.value(QStringLiteral("enabled"));
    // A wrong type rejects the whole answer, not just this field: with a valid dsn, "enabled": 1
    // gives none, while "enabled": null keeps true.
    if (!absent(enabled)) {
        if (!enabled.isBool()) {
            return std::nullopt;
        }
        config.enabled = enabled.toBool();
    }
    const QJsonValue environment = data.value(QStringLiteral("environment"));
    if (!absent(environment)) {
        if (!environment.isString()) {
            return std::nullopt;
        }
        config.environment = environment.toString().trimmed();
    }
    const QJsonValue rate = data.value(QStringLiteral("tracesSampleRate"));
    if (!absent(rate)) {
        if (!rate.isDouble()) {
            return std::nullopt;
        }
        config.tracesSampleRate = rate.toDouble();
    }
    return config;
}

QCoro::Task<std::optional<MonitoringConfig>> MonitoringConfigService::refresh() {
    QString base = server_->baseUrl().trimmed();
    if (base.isEmpty()) {
        co_return std::nullopt;
    }
    if (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    const QUrl url(base + QStringLiteral("/api/client/config/monitoring"), QUrl::StrictMode);
    // Checked outside the try, so this exception reaches the caller, while a failure inside the
    // try becomes nullopt.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        throw std::invalid_argument(("the API base URL does not parse: " + base).toStdString());
    }
    try {
        auto request = server_->get(url, kRequestBoundMs);
        const PlainHttpResponse response = co_await std::move(request);
        if (response.status != 200) {
            co_return std::nullopt;
        }
        const std::optional<MonitoringConfig> config = parseAnswer(response.body);
        if (!config) {
            co_return std::nullopt;
        }
        // Stored first, made current second: if a write throws, the catch returns none and
        // current_ keeps the earlier configuration.
        co_await save(*config);
        current_ = config;
        co_return config;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Values that are not set have their keys removed, so that restore() cannot combine an old
// environment or rate with the new DSN.
QCoro::Task<void> MonitoringConfigService::save(MonitoringConfig config) {
    co_await prefsSetString(kDsnKey, config.dsn);
    co_await prefsSetBool(kEnabledKey, config.enabled);
    if (config.environment && !config.environment->isEmpty()) {
        co_await prefsSetString(kEnvironmentKey, *config.environment);
    } else {
        co_await prefsRemove(kEnvironmentKey);
    }
    if (config.tracesSampleRate) {
        co_await prefsSetReal(kRateKey, *config.tracesSampleRate);
    } else {
        co_await prefsRemove(kRateKey);
    }
}

}  // namespace qv
