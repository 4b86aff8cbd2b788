#include "core/logging/im_logger.h"

#include <QVariantList>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/breadcrumb_sink.h"
#include "core/logging/clock_sync.h"
#include "core/logging/file_sink.h"
#include "core/logging/log_delivery.h"
#include "core/logging/log_ring_buffer.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"

namespace qv {

QString logLevelText(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return QStringLiteral("DEBUG");
        case LogLevel::info:
            return QStringLiteral("INFO");
        case LogLevel::warn:
            return QStringLiteral("WARN");
        case LogLevel::error:
            return QStringLiteral("ERROR");
    }
    return QStringLiteral("INFO");
}

std::optional<LogLevel> parseLogLevel(const QString& text) {
    if (text == u"debug" || text == u"DEBUG") return LogLevel::debug;
    if (text == u"info" || text == u"INFO") return LogLevel::info;
    if (text == u"warn" || text == u"WARN") return LogLevel::warn;
    if (text == u"error" || text == u"ERROR") return LogLevel::error;
    return std::nullopt;
}

namespace {

const QString kLevelKey = QStringLiteral("im_logger_level");
const QString kExpiryKey = QStringLiteral("im_logger_level_expiry");

QCoro::Task<void> removeRaiseKeys() {
    try {
        if (!ChatSdk::isInitialized()) {
            co_return;
        }
        co_await prefsRemove(kLevelKey);
        co_await prefsRemove(kExpiryKey);
    } catch (...) {
        // The level is already back at warn; stale keys only cost a later
        // restore that finds them expired.
    }
}

}  // namespace

ImLogger& ImLogger::instance() {
    static ImLogger* logger =
        new ImLogger(Parts{&LogRingBuffer::instance(), std::make_shared<NoBreadcrumbTarget>(), &FileSink::instance()});
    return *logger;
}

ImLogger::ImLogger() = default;

ImLogger::ImLogger(Parts parts) : ring_(parts.ring), file_(parts.file) {
    LogRingBuffer* ring = parts.ring;
    struct RingSink final : LogSink {
        explicit RingSink(LogRingBuffer* r) : ring(r) {}
        QString name() const override { return QStringLiteral("ring"); }
        void write(const LogRecord& record) override {
            if (ring) {
                ring->append(record);
            }
        }
        LogRingBuffer* ring;
    };
    sinks_.push_back(std::make_shared<RingSink>(ring));
    breadcrumbs_ = std::make_shared<BreadcrumbSink>(std::move(parts.breadcrumbs));
    sinks_.push_back(breadcrumbs_);
    if (parts.file) {
        sinks_.push_back(std::make_shared<FileLogSink>(*parts.file));
    }
}

ImLogger::~ImLogger() = default;

void ImLogger::attach(std::shared_ptr<BreadcrumbTarget> breadcrumbs) {
    if (breadcrumbs_) {
        breadcrumbs_->attach(std::move(breadcrumbs));
    }
}

void ImLogger::setSinks(std::vector<std::shared_ptr<LogSink>> sinks) { sinks_ = std::move(sinks); }

void ImLogger::log(LogLevel level, const QString& category, const QString& event, const QVariantMap& fields) {
    const QString levelText = logLevelText(level);
    try {
        const LogRecord record = detail::makeLogRecord(levelText, category, event, fields);
        detail::deliverToSinks(sinks_, record, QStringLiteral("[ImLogger] sink "));
    } catch (...) {
        debugConsolePrint(QStringLiteral("[ImLogger] _log failed: ") + describeException(std::current_exception()) +
                          QStringLiteral(" | ") + levelText + QLatin1Char(' ') + category + QLatin1Char(' ') + event);
    }
}

void ImLogger::event(const QString& category, const QString& event, const QVariantMap& fields) {
    try {
        const LogRecord record = detail::makeLogRecord(QStringLiteral("INFO"), category, event, fields);
        detail::deliverToSinks(sinks_, record, QStringLiteral("[ImLogger] event sink "));
    } catch (...) {
        debugConsolePrint(QStringLiteral("[ImLogger] event failed: ") + describeException(std::current_exception()) +
                          QStringLiteral(" | ") + category + QLatin1Char(' ') + event);
    }
}

QCoro::Task<void> ImLogger::logSessionHeader(QVariantMap fields) {
    auto alive = guard_.token();
    try {
        QVariantMap header;
        // Held for the wait: a later attach must not end the source it awaits.
        const std::shared_ptr<SessionHeaderSource> source = header_;
        try {
            header = co_await source->header();
        } catch (...) {
            const QString error = describeException(std::current_exception());
            debugConsolePrint(QStringLiteral("[ImLogger] sessionHeaderProvider failed: ") + error);
            header = {{QStringLiteral("providerError"), error}};
        }
        if (!alive) {
            co_return;
        }
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            header.insert(it.key(), it.value());
        }
        const LogRecord record = detail::makeLogRecord(QStringLiteral("INFO"), QStringLiteral("IM_ENV"),
                                                       QStringLiteral("session header"), header);
        detail::deliverToSinks(sinks_, record, QStringLiteral("[ImLogger] header sink "));
    } catch (...) {
        debugConsolePrint(QStringLiteral("[ImLogger] logSessionHeader fatal: ") +
                          describeException(std::current_exception()));
    }
}

QCoro::Task<void> ImLogger::setLevel() {
    auto alive = guard_.token();
    level_ = LogLevel::info;
    revertTimer_.cancel();
    try {
        ChatSdk::instance();
        co_await prefsSetString(kLevelKey, QStringLiteral("INFO"));
        co_await prefsSetInt(kExpiryKey, Clock::instance().nowMs() + kRaiseDurationMs);
        if (!alive) {
            co_return;
        }
        scheduleLevelRevert(kRaiseDurationMs);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[ImLogger] setLevel persist failed: ") +
                          describeException(std::current_exception()));
    }
}

void ImLogger::scheduleLevelRevert(qint64 durationMs) {
    revertTimer_.cancel();
    revertTimer_ = Clock::instance().singleShot(durationMs, [this] {
        level_ = LogLevel::warn;
        spawn(removeRaiseKeys(), QStringLiteral("log level revert"));
    });
}

QCoro::Task<void> ImLogger::restoreLevel() {
    auto alive = guard_.token();
    try {
        ChatSdk::instance();
        const std::optional<QString> text = co_await prefsGetString(kLevelKey);
        const std::optional<qint64> expiry = co_await prefsGetInt(kExpiryKey);
        if (!alive) {
            co_return;
        }
        const std::optional<LogLevel> stored = text ? parseLogLevel(*text) : std::nullopt;
        if (!stored || !expiry) {
            co_return;
        }
        const qint64 now = Clock::instance().nowMs();
        if (now < *expiry) {
            level_ = *stored;
            scheduleLevelRevert(*expiry - now);
        } else {
            co_await prefsRemove(kLevelKey);
            co_await prefsRemove(kExpiryKey);
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[ImLogger] restoreLevel failed: ") +
                          describeException(std::current_exception()));
    }
}

QVariantMap ImLogger::status() const {
    QVariantList sinkNames;
    for (const auto& sink : sinks_) {
        sinkNames.append(sink->name());
    }
    QVariantMap fileStatus = file_ ? file_->status()
                                   : QVariantMap{{QStringLiteral("degraded"), false},
                                                 {QStringLiteral("currentFile"), QVariant::fromValue(nullptr)}};
    return {
        {QStringLiteral("level"), logLevelText(level_)},
        {QStringLiteral("sinks"), sinkNames},
        {QStringLiteral("ringBuffer"), QVariantMap{{QStringLiteral("size"), ring_ ? ring_->size() : 0},
                                                   {QStringLiteral("capacity"), RecordRing::kCapacity}}},
        {QStringLiteral("fileSink"), fileStatus},
        {QStringLiteral("clockSync"),
         QVariantMap{{QStringLiteral("offsetMs"), ClockSync::instance().offsetMs()},
                     {QStringLiteral("monotonicMs"), ClockSync::instance().monotonicMs()}}},
    };
}

}  // namespace qv
