#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "wallet_store.h"

namespace qv::server {

class LocalServer;
class RealtimeServer;

// The points wallet of the local server: the REST endpoints under
// "/api/wallet/", the red-packet commands on the real-time side, and the
// control routes that make red packets, deposits, withdrawals and wallet
// notices for tests and demos.
class WalletHub {
public:
    WalletHub(LocalServer& server, RealtimeServer& realtime);
    ~WalletHub();
    WalletHub(const WalletHub&) = delete;
    WalletHub& operator=(const WalletHub&) = delete;

    WalletStore& store() { return *store_; }

    // Gives each account a starting balance once per state (a deposit bill).
    void seedDemoBalances(const QList<qint64>& userIds, qint64 minorUnits);

    struct RedPacketArgs {
        qint64 senderId = 0;
        QString conversationId;
        int count = 1;
        qint64 total = 0;  // minor units
        int type = 1;
        qint64 targetUserId = 0;
        QString greeting;
        qint64 expiresInMs = 24LL * 3600 * 1000;
    };
    // Makes the red packet and posts its message (content type 11) into
    // the conversation, pushed to the other members. The stored message.
    std::optional<QVariantMap> sendRedPacket(const RedPacketArgs& args);
    // Posts a wallet notice (content type 12) of sender into the conversation.
    QVariantMap postNotice(const QString& conversationId, qint64 senderId, const QVariantMap& content);

    // The data of "wallet_red_packet_info" for the user.
    QVariantMap infoFor(qint64 userId, const QString& packetId);

private:
    bool handle(qint64 userId, const QVariantMap& command);
    void registerRest();
    void registerControl();
    QString nameOf(qint64 userId);
    void postMessage(const QString& conversationId, qint64 senderId, const QString& content, int contentType);

    LocalServer& server_;
    RealtimeServer& realtime_;
    std::unique_ptr<WalletStore> store_;
};

}  // namespace qv::server
