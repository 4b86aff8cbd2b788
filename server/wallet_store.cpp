/*
 * Keeps wallets in SQLite and moves points between them as integer hundredths. ensureSchema has to
 * run first, since the other methods expect its tables. Where points move, a change of the wallet
 * row and a new bill row are written in one transaction, so balance and history stay in step. A
 * red packet takes its full total from the sender at creation and parks it in share rows, which
 * claim later hands out one at a time. Refusals inside a transaction leave through captured
 * variables, because a return there ends only the lambda.
 */
#include "wallet_store.h"

#include <QDateTime>
#include <algorithm>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "password_hash.h"
#include "server_database.h"

namespace qv::server {

// Accepts no sign, so a parsed amount is never negative. The limit of 15 whole digits keeps the
// multiplication by 100 in range: the largest result is just under 10^17, far below the qint64
// maximum of about 9.2 * 10^18.
std::optional<qint64> parseMinorUnits(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,15})(?:\\.(\\d{1,2}))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // The fraction is padded on the right to two digits, so "12.5" gives "50" and 1250 in total;
    // unpadded it would count as 5 and give 1205. A missing fraction is captured as an empty
    // string and becomes "00".
    QString fraction = m.captured(2);
    while (fraction.size() < 2) fraction.append(QLatin1Char('0'));
    return m.captured(1).toLongLong() * 100 + fraction.toLongLong();
}

// The sign is taken off first because C++ gives both the quotient and the remainder of a negative
// number a minus sign. So -105 becomes 105, then 1 and 5, and is printed as "-1.05", with the
// remainder padded to two digits.
QString minorUnitsText(qint64 minor) {
    const bool negative = minor < 0;
    const qint64 v = negative ? -minor : minor;
    return (negative ? QStringLiteral("-") : QString()) + QString::number(v / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(v % 100, 2, 10, QLatin1Char('0'));
}

QList<qint64> splitShares(qint64 total, int count) {
    QList<qint64> shares;
    // The empty list is the refusal that createRedPacket tests for. Past this point left is at
    // least the number of open shares, and the loop keeps it so, which makes upper at least 1 and
    // the remainder operation valid.
    if (count < 1 || total < count) return shares;
    qint64 left = total;
    for (int i = 0; i < count - 1; ++i) {
        const int sharesLeft = count - i;
        // At most twice the mean of what is left, and enough left for one
        // unit each of the shares after this one.
        const qint64 upper = std::min(left - (sharesLeft - 1), std::max<qint64>(1, 2 * left / sharesLeft));
        // Draws from 1 to upper. For 100 in 3 shares the first upper is min(98, 66) = 66; if 66 is
        // drawn, 34 remain and the second upper is min(33, 34) = 33, which leaves at least 1 for
        // the last share.
        const qint64 share = 1 + static_cast<qint64>(QRandomGenerator::global()->generate64() % quint64(upper));
        shares.append(std::min(share, upper));
        left -= shares.last();
    }
    // The last share takes whatever remains, so the sum is exact without rounding. With a count of
    // 1 the loop is skipped and this is the whole total.
    shares.append(left);
    return shares;
}

WalletStore::WalletStore(ServerDatabase& db, int passwordIterations) : db_(db), iterations_(passwordIterations) {}

void WalletStore::ensureSchema() {
    // Running this on an existing file keeps its tables and rows, but it also adds no columns to a
    // table that is already there. The unique index red_packet_one_claim lets a user hold only one
    // share of a packet; unclaimed shares do not collide, because SQLite treats NULLs in a unique
    // index as distinct.
    db_.exec(
        "CREATE TABLE IF NOT EXISTS wallets ("
        " user_id INTEGER PRIMARY KEY,"
        " balance INTEGER NOT NULL DEFAULT 0,"
        " frozen INTEGER NOT NULL DEFAULT 0,"
        " pay_salt BLOB, pay_hash BLOB, pay_iterations INTEGER);"
        "CREATE TABLE IF NOT EXISTS wallet_bills ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user_id INTEGER NOT NULL,"
        " type INTEGER NOT NULL,"
        " amount INTEGER NOT NULL,"
        " status INTEGER NOT NULL,"
        " remark TEXT NOT NULL DEFAULT '',"
        " tx_hash TEXT NOT NULL DEFAULT '',"
        " address TEXT NOT NULL DEFAULT '',"
        " reject_reason TEXT NOT NULL DEFAULT '',"
        " created_at INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS wallet_bills_user ON wallet_bills(user_id, id);"
        "CREATE TABLE IF NOT EXISTS red_packets ("
        " id TEXT PRIMARY KEY,"
        " sender_id INTEGER NOT NULL,"
        " conversation_id TEXT NOT NULL,"
        " type INTEGER NOT NULL,"
        " target_user_id INTEGER NOT NULL DEFAULT 0,"
        " count INTEGER NOT NULL,"
        " total INTEGER NOT NULL,"
        " greeting TEXT NOT NULL DEFAULT '',"
        " expires_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS red_packet_shares ("
        " packet_id TEXT NOT NULL,"
        " idx INTEGER NOT NULL,"
        " amount INTEGER NOT NULL,"
        " claimed_by INTEGER,"
        " claimed_at INTEGER,"
        " PRIMARY KEY (packet_id, idx));"
        "CREATE UNIQUE INDEX IF NOT EXISTS red_packet_one_claim ON red_packet_shares(packet_id, claimed_by);");
}

// A user without a row gets zeros and no password, and reading does not create the row.
WalletStore::Balance WalletStore::balanceOf(qint64 userId) {
    Balance b;
    Statement s = db_.prepare("SELECT balance, frozen, pay_hash IS NOT NULL FROM wallets WHERE user_id = ?");
    s.bind(1, userId);
    if (s.step()) {
        b.balance = s.columnInt(0);
        b.frozen = s.columnInt(1);
        b.hasPaymentPassword = s.columnInt(2) != 0;
    }
    return b;
}

// Adds the deltas to the wallet, or creates it with them: 500 for a new user gives 500, and a
// following -200 gives 300. It does not check for a negative result, so a caller that takes points
// must compare the balance first, within the same transaction.
void WalletStore::credit(qint64 userId, qint64 balanceDelta, qint64 frozenDelta) {
    Statement s = db_.prepare(
        "INSERT INTO wallets(user_id, balance, frozen) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(user_id) DO UPDATE SET balance = balance + ?2, frozen = frozen + ?3");
    s.bind(1, userId).bind(2, balanceDelta).bind(3, frozenDelta);
    s.run();
}

// Writes only the history row and leaves the balance alone, so callers pair it with credit.
// created_at is in seconds, while the red-packet times are in milliseconds.
void WalletStore::insertBill(qint64 userId, const Bill& bill) {
    Statement s = db_.prepare(
        "INSERT INTO wallet_bills(user_id, type, amount, status, remark, tx_hash, address, reject_reason, created_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, userId)
        .bind(2, bill.type)
        .bind(3, bill.amount)
        .bind(4, bill.status)
        .bind(5, bill.remark)
        .bind(6, bill.txHash)
        .bind(7, bill.address)
        .bind(8, bill.rejectReason)
        .bind(9, QDateTime::currentSecsSinceEpoch());
    s.run();
}

bool WalletStore::addBill(qint64 userId, const Bill& bill) {
    bool done = true;
    db_.transaction([&] {
        qint64 balanceDelta = 0;
        qint64 frozenDelta = 0;
        if (bill.type == 0 && bill.status == 1) {
            balanceDelta = bill.amount;
        } else if (bill.type == 1 && (bill.status == 0 || bill.status == 1)) {
            // The balance is read inside the transaction that reduces it, so the check and the
            // change belong together. A withdrawal of the exact balance passes and leaves 0.
            if (balanceOf(userId).balance < bill.amount) {
                done = false;
                return;
            }
            balanceDelta = -bill.amount;
            // From a balance of 100.00, a withdrawal of 30.00 leaves 70.00 either way; with status
            // 0 the 30.00 also appears as frozen, with status 1 it is gone.
            frozenDelta = bill.status == 0 ? bill.amount : 0;
        }
        // A bill that moves nothing passes two zeros, which leave the amounts unchanged but still
        // create a missing wallet row.
        credit(userId, balanceDelta, frozenDelta);
        insertBill(userId, bill);
    });
    return done;
}

QJsonArray WalletStore::transactions(qint64 userId, int page, int limit, const QString& filter) {
    // The filter only picks one of three fixed statements and is not put into the SQL, and an
    // unknown filter means all bills. The three must select the same columns in the same order,
    // since the loop below reads them by index.
    const char* sql =
        filter == u"income"    ? "SELECT id, type, amount, status, remark, tx_hash, address, reject_reason, created_at"
                                 " FROM wallet_bills WHERE user_id = ? AND type IN (0, 2, 5, 6)"
                                 " ORDER BY id DESC LIMIT ? OFFSET ?"
        : filter == u"expense" ? "SELECT id, type, amount, status, remark, tx_hash, address, reject_reason, created_at"
                                 " FROM wallet_bills WHERE user_id = ? AND type IN (1, 3, 4)"
                                 " ORDER BY id DESC LIMIT ? OFFSET ?"
                               : "SELECT id, type, amount, status, remark, tx_hash, address, reject_reason, created_at"
                                 " FROM wallet_bills WHERE user_id = ? ORDER BY id DESC LIMIT ? OFFSET ?";
    const int size = std::clamp(limit, 1, 100);
    Statement s = db_.prepare(sql);
    // The offset uses the clamped size, so page 2 with a limit of 500 skips 200 rows and not 1000.
    // Widening to qint64 before multiplying keeps a huge page number from overflowing int.
    s.bind(1, userId).bind(2, size).bind(3, qint64(std::max(0, page)) * size);
    QJsonArray items;
    while (s.step()) {
        QJsonObject item{{QStringLiteral("id"), QString::number(s.columnInt(0))},
                         {QStringLiteral("type"), s.columnInt(1)},
                         {QStringLiteral("amount"), minorUnitsText(s.columnInt(2))},
                         {QStringLiteral("status"), s.columnInt(3)},
                         {QStringLiteral("remark"), s.columnText(4)},
                         {QStringLiteral("createdAt"), s.columnInt(8)}};
        // These three fields are sent only when filled, so a client has to treat each of them as
        // optional.
        if (!s.columnText(5).isEmpty()) item.insert(QStringLiteral("txHash"), s.columnText(5));
        if (!s.columnText(6).isEmpty()) item.insert(QStringLiteral("address"), s.columnText(6));
        if (!s.columnText(7).isEmpty()) item.insert(QStringLiteral("rejectReason"), s.columnText(7));
        items.append(item);
    }
    return items;
}

bool WalletStore::hasPaymentPassword(qint64 userId) { return balanceOf(userId).hasPaymentPassword; }

bool WalletStore::verifyPaymentPassword(qint64 userId, const QString& password) {
    Statement s = db_.prepare("SELECT pay_salt, pay_hash, pay_iterations FROM wallets WHERE user_id = ?");
    s.bind(1, userId);
    // No wallet row and a row without a password both count as a failed check.
    if (!s.step() || s.columnIsNull(1)) return false;
    PasswordHash stored;
    stored.salt = s.columnBytes(0);
    stored.hash = s.columnBytes(1);
    // The iteration count comes from the row and not from iterations_, so passwords stored under
    // another setting can still be checked.
    stored.iterations = static_cast<int>(s.columnInt(2));
    return verifyPassword(password, stored);
}

void WalletStore::setPaymentPassword(qint64 userId, const QString& password) {
    // Hashing is slow by design, so it is done before the transaction opens.
    const PasswordHash h = hashPassword(password, iterations_);
    db_.transaction([&] {
        // Makes sure the row exists. For a user without a wallet the UPDATE below would match
        // nothing and the password would be lost without an error.
        credit(userId, 0, 0);
        Statement s =
            db_.prepare("UPDATE wallets SET pay_salt = ?, pay_hash = ?, pay_iterations = ? WHERE user_id = ?");
        s.bind(1, h.salt).bind(2, h.hash).bind(3, h.iterations).bind(4, userId);
        s.run();
    });
}

std::optional<WalletStore::RedPacket> WalletStore::createRedPacket(qint64 senderId, const QString& conversationId,
                                                                   int type, qint64 targetUserId, int count,
                                                                   qint64 total, const QString& greeting,
                                                                   qint64 expiresAtMs) {
    // Splitting comes before any database work, so an impossible count or total is refused with
    // nothing to undo.
    const QList<qint64> shares = splitShares(total, count);
    if (shares.isEmpty()) return std::nullopt;
    RedPacket p;
    p.id = QStringLiteral("rp_") + randomHex(8);
    p.senderId = senderId;
    p.conversationId = conversationId;
    p.type = type;
    p.targetUserId = targetUserId;
    p.count = count;
    p.total = total;
    p.greeting = greeting;
    p.expiresAtMs = expiresAtMs;
    bool funded = true;
    db_.transaction([&] {
        if (balanceOf(senderId).balance < total) {
            funded = false;
            return;
        }
        // The whole total leaves the balance now. Until they are claimed, the points exist only as
        // share rows, whose amounts add up to this total.
        credit(senderId, -total, 0);
        Bill bill;
        // The amount stays positive in the bill; that it was an expense follows from the type,
        // which transactions lists under that filter.
        bill.type = 4;
        bill.amount = total;
        bill.remark = greeting;
        insertBill(senderId, bill);
        Statement s = db_.prepare(
            "INSERT INTO red_packets(id, sender_id, conversation_id, type, target_user_id, count, total, greeting,"
            " expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, p.id)
            .bind(2, senderId)
            .bind(3, conversationId)
            .bind(4, type)
            .bind(5, targetUserId)
            .bind(6, count)
            .bind(7, total)
            .bind(8, greeting)
            .bind(9, expiresAtMs);
        s.run();
        // The index fixes the order in which shares are handed out, because claim takes the lowest
        // free one. The random amounts are therefore settled here and not at claim time.
        for (int i = 0; i < shares.size(); ++i) {
            Statement share = db_.prepare("INSERT INTO red_packet_shares(packet_id, idx, amount) VALUES (?, ?, ?)");
            share.bind(1, p.id).bind(2, i).bind(3, shares[i]);
            share.run();
        }
    });
    if (!funded) return std::nullopt;
    return p;
}

std::optional<WalletStore::RedPacket> WalletStore::redPacket(const QString& id) {
    Statement s = db_.prepare(
        "SELECT sender_id, conversation_id, type, target_user_id, count, total, greeting, expires_at"
        " FROM red_packets WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    RedPacket p;
    p.id = id;
    p.senderId = s.columnInt(0);
    p.conversationId = s.columnText(1);
    p.type = static_cast<int>(s.columnInt(2));
    p.targetUserId = s.columnInt(3);
    p.count = static_cast<int>(s.columnInt(4));
    p.total = s.columnInt(5);
    p.greeting = s.columnText(6);
    p.expiresAtMs = s.columnInt(7);
    return p;
}

WalletStore::Claim WalletStore::claim(qint64 userId, const QString& packetId, qint64 nowMs) {
    Claim c;
    // No method here updates a red_packets row, so it can be read before the transaction. The
    // shares do change and are read inside it.
    const std::optional<RedPacket> p = redPacket(packetId);
    if (!p) {
        c.message = QStringLiteral("红包不存在");
        return c;
    }
    db_.transaction([&] {
        // This check has to come before the others, so that a user who already has a share gets
        // the same answer again even after the packet has expired or run out.
        Statement mine = db_.prepare("SELECT amount FROM red_packet_shares WHERE packet_id = ? AND claimed_by = ?");
        mine.bind(1, packetId).bind(2, userId);
        if (mine.step()) {
            c.success = true;
            c.repeated = true;
            c.amount = mine.columnInt(0);
            return;
        }
        // Only type 0 shuts out its sender; with the other types the sender may take a share like
        // anyone else, subject to the target check of type 3.
        if (p->type == 0 && userId == p->senderId) {
            c.message = QStringLiteral("不能领取自己发出的红包");
            return;
        }
        if (p->type == 3 && userId != p->targetUserId) {
            c.message = QStringLiteral("该红包仅指定用户可领取");
            return;
        }
        if (nowMs >= p->expiresAtMs) {
            c.message = QStringLiteral("红包已过期");
            return;
        }
        Statement next = db_.prepare(
            "SELECT idx, amount FROM red_packet_shares WHERE packet_id = ? AND claimed_by IS NULL ORDER BY idx LIMIT "
            "1");
        next.bind(1, packetId);
        if (!next.step()) {
            c.message = QStringLiteral("红包已领完");
            return;
        }
        const qint64 idx = next.columnInt(0);
        c.amount = next.columnInt(1);
        // The UPDATE does not test again whether the share is free. It relies on sharing a
        // transaction with the SELECT above, without which two users could be given the same
        // share.
        Statement take =
            db_.prepare("UPDATE red_packet_shares SET claimed_by = ?, claimed_at = ? WHERE packet_id = ? AND idx = ?");
        take.bind(1, userId).bind(2, nowMs).bind(3, packetId).bind(4, idx);
        take.run();
        credit(userId, c.amount, 0);
        Bill bill;
        bill.type = 5;
        bill.amount = c.amount;
        bill.remark = p->greeting;
        insertBill(userId, bill);
        // Set last, after the share, the balance and the bill are written. The refusals above
        // leave success false and the amount at 0.
        c.success = true;
    });
    return c;
}

// Lists claims from oldest to newest; shares taken in the same millisecond are ordered by their
// index, so the list stays stable.
QList<WalletStore::ClaimRow> WalletStore::claimsOf(const QString& packetId) {
    QList<ClaimRow> rows;
    Statement s = db_.prepare(
        "SELECT claimed_by, amount FROM red_packet_shares WHERE packet_id = ? AND claimed_by IS NOT NULL"
        " ORDER BY claimed_at, idx");
    s.bind(1, packetId);
    while (s.step()) rows.append({s.columnInt(0), s.columnInt(1)});
    return rows;
}

// Expiry plays no part in the count, so an expired packet can still report shares left. An unknown
// packet gives 0.
int WalletStore::remainingShares(const QString& packetId) {
    Statement s = db_.prepare("SELECT COUNT(*) FROM red_packet_shares WHERE packet_id = ? AND claimed_by IS NULL");
    s.bind(1, packetId);
    return s.step() ? static_cast<int>(s.columnInt(0)) : 0;
}

}  // namespace qv::server
