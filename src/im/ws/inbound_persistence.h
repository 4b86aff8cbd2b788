#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

#include "im/ws/inbound_event.h"

namespace qv {

class HistoryPager;
class ImDatabase;
class RemovedConversationRegistry;
class SyncRepair;
class WsSession;

// Writes what the server sends into the local store: one handler per event
// type, found in a table by type, run in the background. A failed write
// marks its conversation for a resync after the next authentication.
//
// All members run on the UI thread.
class InboundPersistence : public QObject {
    Q_OBJECT
public:
    // db and registry: the store written and the removed conversations
    // whose events are left out (the process-wide ones when null). A sync
    // answer goes on to the repair's private queue or the pager's chain.
    InboundPersistence(WsSession& session, SyncRepair& repair, HistoryPager& pager, ImDatabase* db,
                       RemovedConversationRegistry* registry, QObject* parent = nullptr);
    ~InboundPersistence() override;

    QCoro::Task<void> persistInboundEvent(QString type, QVariantMap event);
    void persistInboundInBackground(const QString& type, const QVariantMap& event);
    // The store writes started in the background and not finished yet.
    int pendingPersistence() const { return pendingPersistence_; }
    // Whether the event belongs to a conversation removed here, which
    // neither its stream nor the store hears of.
    QCoro::Task<bool> shouldSuppress(QString type, QVariantMap event);

Q_SIGNALS:
    // Raised once the event's write is done.
    void groupReadEvent(const QVariantMap& data);
    void groupSettingsEvent(const QVariantMap& data);
    void pinResultEvent(const QVariantMap& data);
    void conversationsChanged();

private:
    using PersistHandler = QCoro::Task<void> (InboundPersistence::*)(InboundEvent in);
    static const QHash<QString, PersistHandler>& persistHandlers();
    QCoro::Task<void> runPersistence(QString type, QVariantMap event);
    void finishSyncResponse(const QVariantMap& event);
    ImDatabase& db();
    RemovedConversationRegistry& registry();

    QCoro::Task<void> persistMessage(InboundEvent in);
    QCoro::Task<void> persistQueriedPage(InboundEvent in);
    QCoro::Task<void> persistSyncPage(InboundEvent in);
    QCoro::Task<void> persistBatchSync(InboundEvent in);
    QCoro::Task<void> persistConversationList(InboundEvent in);
    QCoro::Task<void> persistConversationUpdate(InboundEvent in);
    QCoro::Task<void> persistRecall(InboundEvent in);
    QCoro::Task<void> persistDeletion(InboundEvent in);
    QCoro::Task<void> persistGroupReadMap(InboundEvent in);
    QCoro::Task<void> persistPeerReadPoint(InboundEvent in);
    QCoro::Task<void> persistGroupSettings(InboundEvent in);
    QCoro::Task<void> persistAnnouncement(InboundEvent in);
    QCoro::Task<void> persistMembersJoined(InboundEvent in);
    QCoro::Task<void> persistMemberLeft(InboundEvent in);
    QCoro::Task<void> persistMemberNickname(InboundEvent in);
    QCoro::Task<void> persistGroupInfo(InboundEvent in);
    QCoro::Task<void> persistGroupGone(InboundEvent in);
    QCoro::Task<void> persistJoinRequest(InboundEvent in);
    QCoro::Task<void> persistGroupCreated(InboundEvent in);
    QCoro::Task<void> persistJoinApproved(InboundEvent in);
    QCoro::Task<void> persistPinnedList(InboundEvent in);

    WsSession& session_;
    SyncRepair& repair_;
    HistoryPager& pager_;
    ImDatabase* db_;
    RemovedConversationRegistry* registry_;
    int pendingPersistence_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
