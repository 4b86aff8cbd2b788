#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

// What a snapshot reads of the local state: the store, its conversations
// (a list), the sync cursors, the WebSocket connection, the chat list, the
// credentials (read only), and the conversations marked for resync.
class LocalStateSources {
public:
    virtual ~LocalStateSources() = default;
    virtual QCoro::Task<QJsonValue> db() = 0;
    virtual QCoro::Task<QJsonValue> conversations() = 0;
    virtual QCoro::Task<QJsonValue> syncCursors() = 0;
    virtual QCoro::Task<QJsonValue> webSocket() = 0;
    virtual QCoro::Task<QJsonValue> chatList() = 0;
    virtual QCoro::Task<QJsonValue> auth() = 0;
    virtual QCoro::Task<QStringList> resyncMarkers() = 0;
};

// A process whose application wired no store nor connection (the core's
// own boot, a test of the loggers): every part answers an empty object and
// no conversation is marked.
class NoLocalStateSources final : public LocalStateSources {
public:
    QCoro::Task<QJsonValue> db() override { co_return QJsonValue(QJsonObject()); }
    QCoro::Task<QJsonValue> conversations() override { co_return QJsonValue(QJsonObject()); }
    QCoro::Task<QJsonValue> syncCursors() override { co_return QJsonValue(QJsonObject()); }
    QCoro::Task<QJsonValue> webSocket() override { co_return QJsonValue(QJsonObject()); }
    QCoro::Task<QJsonValue> chatList() override { co_return QJsonValue(QJsonObject()); }
    QCoro::Task<QJsonValue> auth() override { co_return QJsonValue(QJsonObject()); }
    QCoro::Task<QStringList> resyncMarkers() override { co_return QStringList(); }
};

// The logger's own health as the snapshot prints it.
class LoggerHealth {
public:
    virtual ~LoggerHealth() = default;
    virtual QJsonObject status() = 0;
};

// The process's logger: ImLogger::instance().status().
class ImLoggerHealth final : public LoggerHealth {
public:
    QJsonObject status() override;
};

// A compact description of the client's local state for a pulled log
// archive: the answers of the six sources (db, conversations, syncCursors,
// webSocket, chatList, auth), the conversations marked for resync and the
// logger's own health. A source that fails is printed and replaced by an
// empty value: the snapshot is always produced.
class LocalStateSnapshotter {
public:
    explicit LocalStateSnapshotter(std::shared_ptr<LocalStateSources> sources,
                                   std::shared_ptr<LoggerHealth> health = std::make_shared<ImLoggerHealth>());

    QCoro::Task<QJsonObject> snapshot();

    // The process's snapshotter; null until the boot wire-up creates it.
    static LocalStateSnapshotter* instance();
    static void setInstance(std::unique_ptr<LocalStateSnapshotter> snapshotter);

private:
    std::shared_ptr<LocalStateSources> sources_;
    std::shared_ptr<LoggerHealth> health_;
};

// Now in UTC, ISO 8601 with milliseconds and "Z".
QString utcIsoNow();

}  // namespace qv
