#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

// A compact description of the client's local state for a pulled log
// archive: the answers of six providers (db, conversations, syncCursors,
// webSocket, chatList, auth), the conversations marked for resync and the
// logger's own health. A provider that fails is printed and replaced by an
// empty value: the snapshot is always produced.
class LocalStateSnapshotter {
public:
    using Provider = std::function<QCoro::Task<QJsonValue>()>;
    using DirtyIdsProvider = std::function<QCoro::Task<QStringList>()>;
    using HealthProvider = std::function<QJsonObject()>;

    struct Providers {
        Provider db;
        Provider conversations;
        Provider syncCursors;
        Provider webSocket;
        Provider chatList;
        Provider auth;
        DirtyIdsProvider resyncMarkers;  // empty: none
        HealthProvider loggerHealth;     // empty: ImLogger::instance().status()
    };

    explicit LocalStateSnapshotter(Providers providers);

    QCoro::Task<QJsonObject> snapshot();

    // The process's snapshotter; null until the boot wire-up creates it.
    static LocalStateSnapshotter* instance();
    static void setInstance(std::unique_ptr<LocalStateSnapshotter> snapshotter);

private:
    Providers providers_;
};

// Now in UTC, ISO 8601 with milliseconds and "Z".
QString utcIsoNow();

}  // namespace qv
