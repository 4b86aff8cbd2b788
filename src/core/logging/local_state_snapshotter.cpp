/*
 * Builds one JSON object out of the answers of injected asynchronous sources and a logger-health
 * object. snapshot() starts the six value reads together, awaits them in a fixed order, then reads
 * the resync markers and last the health; each stage has its own catch, so one failure costs only
 * its own key. The process-wide instance sits in a function-local slot that setInstance() fills
 * and instance() reads. snapshot() uses the object's members again after it has suspended, so the
 * snapshotter must outlive the running task.
 */
#include "core/logging/local_state_snapshotter.h"

#include <QDateTime>
#include <QJsonArray>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"

namespace qv {
namespace {

// Created on the first call, so it does not depend on the order in which globals of other files
// are set up. The slot owns the object: setting a new one destroys the old one, and pointers
// obtained from instance() before that no longer hold.
std::unique_ptr<LocalStateSnapshotter>& snapshotterSlot() {
    static std::unique_ptr<LocalStateSnapshotter> snapshotter;
    return snapshotter;
}

// Starts a source's read; one that throws before its first suspension is
// turned into a failed task so that every read is awaited the same way.
QCoro::Task<QJsonValue> start(LocalStateSources& sources, QCoro::Task<QJsonValue> (LocalStateSources::*read)()) {
    auto task = (sources.*read)();
    co_return co_await std::move(task);
}

}  // namespace

QString utcIsoNow() {
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonObject ImLoggerHealth::status() { return QJsonObject::fromVariantMap(ImLogger::instance().status()); }

LocalStateSnapshotter::LocalStateSnapshotter(std::shared_ptr<LocalStateSources> sources,
                                             std::shared_ptr<LoggerHealth> health)
    : sources_(std::move(sources)), health_(std::move(health)) {}

LocalStateSnapshotter* LocalStateSnapshotter::instance() { return snapshotterSlot().get(); }

void LocalStateSnapshotter::setInstance(std::unique_ptr<LocalStateSnapshotter> snapshotter) {
    snapshotterSlot() = std::move(snapshotter);
}

QCoro::Task<QJsonObject> LocalStateSnapshotter::snapshot() {
    QJsonObject out;
    // Taken before the reads start, so the values below can be slightly younger than this time.
    out.insert(QStringLiteral("snapshotAt"), utcIsoNow());

    struct Slot {
        const char* key;
        bool list;
    };
    // slots[i] gives the key and the shape for reads[i]. The two arrays must keep the same order
    // and length, or answers land under the wrong key.
    static const Slot slots[] = {{"db", false},        {"conversations", true}, {"syncCursors", false},
                                 {"webSocket", false}, {"chatList", false},     {"auth", false}};
    using Read = QCoro::Task<QJsonValue> (LocalStateSources::*)();
    static const Read reads[] = {&LocalStateSources::db,          &LocalStateSources::conversations,
                                 &LocalStateSources::syncCursors, &LocalStateSources::webSocket,
                                 &LocalStateSources::chatList,    &LocalStateSources::auth};
    // All six start before any is awaited.
    std::vector<QCoro::Task<QJsonValue>> running;
    running.reserve(6);
    for (const Read read : reads) {
        running.push_back(start(*sources_, read));
    }
    for (size_t i = 0; i < running.size(); ++i) {
        QJsonValue value;
        bool failed = false;
        try {
            value = co_await std::move(running[i]);
        } catch (...) {
            failed = true;
            debugConsolePrint(QStringLiteral("[LocalStateSnapshotter] provider failed: ") +
                              describeException(std::current_exception()));
        }
        // A flag rather than a test of the value, so a source that answers JSON null is passed on
        // unchanged. The replacement keeps the key's shape: conversations becomes [], db becomes
        // {}.
        if (failed) {
            value = slots[i].list ? QJsonValue(QJsonArray()) : QJsonValue(QJsonObject());
        }
        out.insert(QLatin1String(slots[i].key), value);
    }

    QJsonArray dirty;
    try {
        auto read = sources_->resyncMarkers();
        const QStringList ids = co_await std::move(read);
        for (const QString& id : ids) {
            dirty.append(id);
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LocalStateSnapshotter] resyncMarker failed: ") +
                          describeException(std::current_exception()));
        // Drops ids appended before the exception, so that the count below, taken from this array,
        // is 0.
        dirty = QJsonArray();
    }
    out.insert(QStringLiteral("resyncMarker"),
               QJsonObject{{QStringLiteral("dirtyConvIds"), dirty}, {QStringLiteral("count"), dirty.size()}});

    QJsonObject health;
    try {
        health = health_->status();
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LocalStateSnapshotter] selfHealth failed: ") +
                          describeException(std::current_exception()));
        health = QJsonObject();
    }
    out.insert(QStringLiteral("loggerSelfHealth"), health);
    co_return out;
}

}  // namespace qv
