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

std::unique_ptr<LocalStateSnapshotter>& snapshotterSlot() {
    static std::unique_ptr<LocalStateSnapshotter> snapshotter;
    return snapshotter;
}

// Starts a provider; a provider that throws before its first suspension is
// turned into a failed task so that every provider is awaited the same way.
QCoro::Task<QJsonValue> start(LocalStateSnapshotter::Provider provider) {
    if (!provider) {
        co_return QJsonValue(QJsonObject());
    }
    auto task = provider();
    co_return co_await std::move(task);
}

}  // namespace

QString utcIsoNow() {
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
}

LocalStateSnapshotter::LocalStateSnapshotter(Providers providers) : providers_(std::move(providers)) {}

LocalStateSnapshotter* LocalStateSnapshotter::instance() { return snapshotterSlot().get(); }

void LocalStateSnapshotter::setInstance(std::unique_ptr<LocalStateSnapshotter> snapshotter) {
    snapshotterSlot() = std::move(snapshotter);
}

QCoro::Task<QJsonObject> LocalStateSnapshotter::snapshot() {
    QJsonObject out;
    out.insert(QStringLiteral("snapshotAt"), utcIsoNow());

    struct Slot {
        const char* key;
        bool list;
    };
    static const Slot slots[] = {{"db", false},        {"conversations", true}, {"syncCursors", false},
                                 {"webSocket", false}, {"chatList", false},     {"auth", false}};
    const Provider providers[] = {providers_.db,        providers_.conversations, providers_.syncCursors,
                                  providers_.webSocket, providers_.chatList,      providers_.auth};
    // All six start before any is awaited.
    std::vector<QCoro::Task<QJsonValue>> running;
    running.reserve(6);
    for (const Provider& provider : providers) {
        running.push_back(start(provider));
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
        if (failed) {
            value = slots[i].list ? QJsonValue(QJsonArray()) : QJsonValue(QJsonObject());
        }
        out.insert(QLatin1String(slots[i].key), value);
    }

    QJsonArray dirty;
    try {
        if (providers_.resyncMarkers) {
            auto read = providers_.resyncMarkers();
            const QStringList ids = co_await std::move(read);
            for (const QString& id : ids) {
                dirty.append(id);
            }
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LocalStateSnapshotter] resyncMarker failed: ") +
                          describeException(std::current_exception()));
        dirty = QJsonArray();
    }
    out.insert(QStringLiteral("resyncMarker"),
               QJsonObject{{QStringLiteral("dirtyConvIds"), dirty}, {QStringLiteral("count"), dirty.size()}});

    QJsonObject health;
    try {
        health = providers_.loggerHealth ? providers_.loggerHealth()
                                         : QJsonObject::fromVariantMap(ImLogger::instance().status());
    } catch (...) {
        debugConsolePrint(QStringLiteral("[LocalStateSnapshotter] selfHealth failed: ") +
                          describeException(std::current_exception()));
        health = QJsonObject();
    }
    out.insert(QStringLiteral("loggerSelfHealth"), health);
    co_return out;
}

}  // namespace qv
