#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace qv::server {

class ServerDatabase;

// Points are kept as integer hundredths ("minor units") and only ever added
// and subtracted as integers; they leave the store as decimal texts.
std::optional<qint64> parseMinorUnits(const QString& text);
QString minorUnitsText(qint64 minor);

// Splits total minor units into count shares of at least one unit each that
// add up to total exactly; empty when total < count or count < 1.
QList<qint64> splitShares(qint64 total, int count);

// The wallets of the local server, in its SQLite file: balances and frozen
// amounts per user, bills, the payment password (hashed as account
// passwords are), and red packets with their shares and claims.
class WalletStore {
public:
    WalletStore(ServerDatabase& db, int passwordIterations);

    void ensureSchema();

    struct Balance {
        qint64 balance = 0;
        qint64 frozen = 0;
        bool hasPaymentPassword = false;
    };
    Balance balanceOf(qint64 userId);

    // One bill row. type 0 deposit .. 6 red-packet refund; status 0 review,
    // 1 done, 2 failed.
    struct Bill {
        int type = 0;
        qint64 amount = 0;
        int status = 1;
        QString remark;
        QString txHash;
        QString address;
        QString rejectReason;
    };
    // Writes the bill and moves the user's balance by what it means: a
    // deposit of status 1 adds, a withdrawal under review freezes, a done
    // withdrawal takes; anything else moves nothing. False when a
    // withdrawal is larger than the balance.
    bool addBill(qint64 userId, const Bill& bill);
    // {items: [...]} of one page, newest first; filter "all", "income" or
    // "expense".
    QJsonArray transactions(qint64 userId, int page, int limit, const QString& filter);

    bool hasPaymentPassword(qint64 userId);
    bool verifyPaymentPassword(qint64 userId, const QString& password);
    void setPaymentPassword(qint64 userId, const QString& password);

    struct RedPacket {
        QString id;
        qint64 senderId = 0;
        QString conversationId;
        int type = 0;
        qint64 targetUserId = 0;
        int count = 0;
        qint64 total = 0;
        QString greeting;
        qint64 expiresAtMs = 0;
    };
    // Takes the total from the sender (a type-4 bill) and splits it into
    // shares. Nothing on an insufficient balance or a total below the count.
    std::optional<RedPacket> createRedPacket(qint64 senderId, const QString& conversationId, int type,
                                             qint64 targetUserId, int count, qint64 total, const QString& greeting,
                                             qint64 expiresAtMs);
    std::optional<RedPacket> redPacket(const QString& id);

    struct Claim {
        bool success = false;
        QString message;
        qint64 amount = 0;
        bool repeated = false;  // answered with the user's earlier share
    };
    // One share to the user, in one transaction: refused for the sender of
    // a type-0 packet, a non-target of a type-3 one, when expired or none
    // is left; a user who claimed before gets the earlier amount again.
    Claim claim(qint64 userId, const QString& packetId, qint64 nowMs);

    struct ClaimRow {
        qint64 userId = 0;
        qint64 amount = 0;
    };
    QList<ClaimRow> claimsOf(const QString& packetId);
    int remainingShares(const QString& packetId);

private:
    void credit(qint64 userId, qint64 balanceDelta, qint64 frozenDelta);
    void insertBill(qint64 userId, const Bill& bill);

    ServerDatabase& db_;
    int iterations_;
};

}  // namespace qv::server
