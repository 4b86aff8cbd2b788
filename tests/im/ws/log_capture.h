/*
 * Swaps the logger's sinks for one in-memory sink while an object lives, so that a test can count
 * log records and read their fields. The constructor saves the level before lowering it to debug;
 * the destructor puts that level back and leaves the logger with no sinks, so the lifetimes of two
 * captures must not overlap.
 */
#pragma once

#include <QList>
#include <memory>

#include "core/logging/im_logger.h"
#include "core/logging/log_record.h"

namespace qv::test {

// Collects the logger's records at every level while alive.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()) {
        previousLevel_ = ImLogger::instance().level();
        ImLogger::instance().setLevelForTests(LogLevel::debug);
        ImLogger::instance().setSinks({sink_});
    }
    ~LogCapture() {
        ImLogger::instance().setSinks({});
        ImLogger::instance().setLevelForTests(previousLevel_);
    }
    // The fields of every record with this event text, oldest first.
    QList<QVariantMap> fieldsOf(const QString& event) const {
        QList<QVariantMap> out;
        for (const LogRecord& r : sink_->records) {
            if (r.event == event) {
                // A record without fields still gives an empty map, so the list's size equals the
                // number of matching records and count() can rely on it.
                out.append(r.fields.value_or(QVariantMap()));
            }
        }
        return out;
    }
    const QList<LogRecord>& records() const { return sink_->records; }
    int count(const QString& event) const { return static_cast<int>(fieldsOf(event).size()); }
    void clear() { sink_->records.clear(); }

private:
    struct Sink : LogSink {
        QString name() const override { return QStringLiteral("test"); }
        void write(const LogRecord& record) override { records.append(record); }
        QList<LogRecord> records;
    };
    std::shared_ptr<Sink> sink_;
    LogLevel previousLevel_ = LogLevel::warn;
};

}  // namespace qv::test
