// The read points and acknowledgements that WsClient sends for what the
// store received.

#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/debug_console.h"
#include "core/logging/im_logger.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/preferences_store.h"
#include "core/base/spawn.h"
#include "data/db/im_database.h"
#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"

namespace qv {

namespace {

// "abcdefgh...wxyz" for ids of 9 characters or more.
QString shortUserId(const QString& id) {
    return id.size() >= 9 ? id.left(8) + QStringLiteral("...") + id.right(4) : id;
}

// The device id when this process has resolved one; never resolves it here.
QString knownDeviceId() {
    try {
        return DeviceId::cached();
    } catch (...) {
        return {};
    }
}

}  // namespace

void WsClient::onNewMessageSeq(const QString& conversationId, qint64 seqId) {
    repair_.noteMessageSeq(conversationId, seqId);
    // Acknowledged on receipt, written or not: the acknowledgement is not
    // what the server resends by. A write the full disk refused is kept and
    // written once there is room; should the process end first, the next
    // sync asks for what follows the highest seq the store holds, so the
    // server sends the message again. Nothing is lost either way.
    queueAck(seqId, conversationId);
}

ReadPointDebouncer& WsClient::readPointDebouncer() {
    if (!readPoints_) {
        readPoints_ = std::make_unique<ReadPointDebouncer>(
            [this](const QString& conversationId, qint64 seqId) { sendReadPoint(conversationId, seqId); });
    }
    return *readPoints_;
}

void WsClient::sendReadPoint(const QString& conversationId, qint64 seqId) {
    QVariantMap command{{"type", "update_read_point"}, {"conversationId", conversationId}, {"seqId", seqId}};
    const QString deviceId = knownDeviceId();
    if (!deviceId.isEmpty()) {
        command.insert("deviceId", deviceId);
        spawn(db().conversations().updateMyDeviceReadSeqId(conversationId, seqId), QStringLiteral("my device read"));
    }
    const QString userId = currentUserInfo_ ? currentUserInfo_->value("id").toString() : QString();
    ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("read point send"),
                              {{"convId", conversationId},
                               {"seqId", seqId},
                               {"source", "sdk_debouncer"},
                               {"userId", shortUserId(userId)},
                               {"hasDeviceId", !deviceId.isEmpty()}});
    sendMap(command);
}

void WsClient::flushHeldReceipts() {
    flushAcks();
    readPointDebouncer().flushAll();
}

QCoro::Task<void> WsClient::reportStoredReadPoints() {
    auto alive = alive_;
    try {
        const QVariantList rows = co_await db().conversations().getReadPoints();
        if (!*alive || rows.isEmpty()) {
            co_return;
        }
        const QString userId = credentials_->userId();
        const QString deviceId = knownDeviceId();
        constexpr int kChunk = 50;
        for (qsizetype start = 0; start < rows.size(); start += kChunk) {
            QVariantList points;
            for (qsizetype i = start; i < std::min<qsizetype>(rows.size(), start + kChunk); ++i) {
                const QVariantMap row = rows.at(i).toMap();
                points.append(QVariantMap{{"conversationId", row.value("id").toString()},
                                          {"seqId", row.value("read_seq_id").toLongLong()}});
            }
            QVariantMap command{{"type", "batch_update_read_points"}, {"points", points}};
            if (!deviceId.isEmpty()) {
                command.insert("deviceId", deviceId);
            }
            ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("read point send"),
                                      {{"source", "auth_batch_sync"},
                                       {"userId", shortUserId(userId)},
                                       {"hasDeviceId", !deviceId.isEmpty()},
                                       {"pointCount", points.size()},
                                       {"totalCount", rows.size()}});
            sendMap(command);
        }
        debugConsolePrint(QStringLiteral("[ReadSync] batch synced %1 read points").arg(rows.size()));
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[ReadSync] batch sync error: ") + QString::fromUtf8(e.what()));
    }
}

void WsClient::queueAck(qint64 seqId, const QString& conversationId) {
    pendingAcks_.append(QVariantMap{{"seqId", seqId}, {"conversationId", conversationId}});
    if (!ackTimer_.active()) {
        ackTimer_ = Clock::instance().singleShot(kAckDelayMs, [this] { flushAcks(); });
    }
}

void WsClient::flushAcks() {
    ackTimer_.cancel();
    if (pendingAcks_.isEmpty()) {
        return;
    }
    if (!isAuthenticated()) {
        return;  // held until the next authentication
    }
    if (pendingAcks_.size() == 1) {
        const QVariantMap one = pendingAcks_.first().toMap();
        sendMap(
            {{"type", "message_ack"}, {"seqId", one.value("seqId")}, {"conversationId", one.value("conversationId")}});
    } else {
        sendMap({{"type", "batch_ack"}, {"acks", pendingAcks_}});
    }
    pendingAcks_.clear();
}

}  // namespace qv
