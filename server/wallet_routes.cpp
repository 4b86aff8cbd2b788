// The wallet endpoints (balance, bills, payment password), the red-packet
// commands of the real-time side and the wallet's control routes.

#include "wallet_routes.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include "account_store.h"
#include "friend_store.h"
#include "local_server.h"
#include "realtime_server.h"
#include "request_body.h"
#include "server_database.h"
#include "server_values.h"

namespace qv::server {
namespace {

// Each wallet route below appends its last path segment directly to this prefix, so the trailing
// slash has to stay.
const QString kWalletApi = QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/wallet/");

ServerResponse badRequest(const QString& message) {
    return ServerResponse::error(400, message, QStringLiteral("BAD_REQUEST"));
}

// The password is handled as text because leading zeros count: "001234" passes as six digits,
// while "12345" does not.
bool isPaymentPassword(const QString& text) {
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(text).hasMatch();
}

// An amount sent as a decimal text or a JSON number ("12.5", 12.5).
std::optional<qint64> amountOf(const QJsonValue& v) {
    // A text is held to the strict format of parseMinorUnits, so "12.345" is refused instead of
    // being rounded.
    if (v.isString()) return parseMinorUnits(v.toString());
    // A number is first printed with two decimals and then parsed like a text, so both forms end
    // as the same integer: 12.5 becomes "12.50" and then 1250. Further decimals are rounded here,
    // and a negative number is refused because the pattern accepts no sign.
    if (v.isDouble()) return parseMinorUnits(QString::number(v.toDouble(), 'f', 2));
    return std::nullopt;
}

QVariantMap event(const QString& type, const QVariantMap& data) { return {{"type", type}, {"data", data}}; }

}  // namespace

// The handlers registered here capture this hub or its store by pointer, so the hub has to stay
// alive for as long as the two servers can call them.
WalletHub::WalletHub(LocalServer& server, RealtimeServer& realtime)
    : server_(server),
      realtime_(realtime),
      store_(std::make_unique<WalletStore>(server.database(), server.options().passwordIterations)) {
    // The tables must exist before a handler can run, since the store's queries assume them.
    store_->ensureSchema();
    registerRest();
    // Control routes act for whichever user id the body names instead of for a logged-in account,
    // so they exist only when the options turn them on.
    if (server_.options().enableControl) registerControl();
    realtime_.addCommandHandler([this](qint64 userId, const QVariantMap& command) { return handle(userId, command); });
}

WalletHub::~WalletHub() = default;

void WalletHub::seedDemoBalances(const QList<qint64>& userIds, qint64 minorUnits) {
    // addBill adds to a balance and does not set it, so without this guard a second call would pay
    // the starting amount again.
    if (!server_.database().firstTime("seeded_demo_wallets")) return;
    for (qint64 id : userIds) {
        // The bill keeps its default status of 1. Together with type 0 that is what makes addBill
        // raise the balance; with another status the row would be written and the balance left
        // alone.
        WalletStore::Bill bill;
        bill.type = 0;
        bill.amount = minorUnits;
        bill.remark = QStringLiteral("初始积分");
        store_->addBill(id, bill);
    }
}

// Falls back from the display name to the username, and gives an empty string for an unknown id,
// so callers can put the result into a message without a check.
QString WalletHub::nameOf(qint64 userId) {
    const auto user = server_.accounts().userById(userId);
    if (!user) return {};
    return user->displayName.isEmpty() ? user->username : user->displayName;
}

// Appends the message first and pushes it afterwards, so what the clients receive is the map that
// appendMessage returned, with the sender's name added.
void WalletHub::postMessage(const QString& conversationId, qint64 senderId, const QString& content, int contentType) {
    QVariantMap message = realtime_.appendMessage(conversationId, senderId, content, {}, contentType);
    message.insert("senderName", nameOf(senderId));
    const QVariantMap pushed{{"type", "new_message"}, {"data", message}};
    if (const auto users = privateConversationUsers(conversationId)) {
        // The event goes to the other user of the pair: with users 3 and 8 and sender 8, it is
        // pushed to 3. The sender gets no new_message event from this branch.
        const qint64 peer = users->first == senderId ? users->second : users->first;
        realtime_.pushEvent(peer, pushed);
    } else {
        realtime_.pushEvent(0, pushed);
    }
}

std::optional<QVariantMap> WalletHub::sendRedPacket(const RedPacketArgs& a) {
    // The points leave the sender before a message exists, so a packet that cannot be funded or
    // split ends here with nothing posted. The relative lifetime becomes an absolute time in
    // milliseconds, the form that claim compares against.
    const auto packet = store_->createRedPacket(a.senderId, a.conversationId, a.type, a.targetUserId, a.count, a.total,
                                                a.greeting, nowMs() + a.expiresInMs);
    if (!packet) return std::nullopt;
    // This object becomes the text of the message. The default greeting is filled in only for
    // display; the packet row keeps the empty greeting, which is why infoFor makes the same
    // substitution.
    QJsonObject content{
        {QStringLiteral("redPacketId"), packet->id},
        {QStringLiteral("senderName"), nameOf(a.senderId)},
        {QStringLiteral("greeting"), a.greeting.isEmpty() ? QStringLiteral("恭喜发财，大吉大利") : a.greeting},
        {QStringLiteral("type"), a.type},
        {QStringLiteral("count"), a.count},
        {QStringLiteral("totalAmount"), minorUnitsText(a.total)}};
    // Zero means no target. The id is sent as text, which keeps all its digits for readers that
    // hold JSON numbers as doubles, exact only up to 2^53.
    if (a.targetUserId != 0) {
        content.insert(QStringLiteral("targetUserId"), QString::number(a.targetUserId));
        content.insert(QStringLiteral("targetUserName"), nameOf(a.targetUserId));
    }
    const QString text = QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact));
    postMessage(a.conversationId, a.senderId, text, 11);
    // The caller gets the packet's content, including the new redPacketId, and not the message map
    // that postMessage builds.
    return content.toVariantMap();
}

// Only posts a message and moves no points, so a caller reporting a deposit or withdrawal has to
// book the bill first.
QVariantMap WalletHub::postNotice(const QString& conversationId, qint64 senderId, const QVariantMap& content) {
    const QString text =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(content)).toJson(QJsonDocument::Compact));
    postMessage(conversationId, senderId, text, 12);
    return content;
}

QVariantMap WalletHub::infoFor(qint64 userId, const QString& packetId) {
    const auto p = store_->redPacket(packetId);
    // An unknown packet is answered as expired with nothing left, so the asking client still gets
    // a reply. The other keys, such as hasClaimed, are absent in this case.
    if (!p) return {{"redPacketId", packetId}, {"expired", true}, {"remainingCount", 0}};
    QVariantList claimedBy;
    // The expiry test uses the same comparison as claim, so at exactly expiresAtMs the packet is
    // shown as expired and also refused. hasClaimed starts as false and is replaced below if the
    // user's own share turns up.
    QVariantMap info{{"redPacketId", p->id},
                     {"senderName", nameOf(p->senderId)},
                     {"greeting", p->greeting.isEmpty() ? QStringLiteral("恭喜发财，大吉大利") : p->greeting},
                     {"type", p->type},
                     {"count", p->count},
                     {"remainingCount", store_->remainingShares(packetId)},
                     {"totalAmount", minorUnitsText(p->total)},
                     {"expired", nowMs() >= p->expiresAtMs},
                     {"hasClaimed", false}};
    // Type 3 is the packet that claim gives only to its target, so the client is told who that is
    // and whether it is the asking user.
    if (p->type == 3) {
        info.insert("targetUserName", nameOf(p->targetUserId));
        info.insert("isTargetUser", userId == p->targetUserId);
    }
    for (const WalletStore::ClaimRow& row : store_->claimsOf(packetId)) {
        claimedBy.append(QVariantMap{{"userName", nameOf(row.userId)}, {"amount", minorUnitsText(row.amount)}});
        // At most one row can match, because a unique index in the store allows a user one share
        // per packet.
        if (row.userId == userId) {
            info.insert("hasClaimed", true);
            info.insert("myClaimedAmount", minorUnitsText(row.amount));
        }
    }
    info.insert("claimedBy", claimedBy);
    return info;
}

// The return value tells whether the command belonged to the wallet, not whether it succeeded: a
// refused claim also returns true, and its outcome travels in the pushed answer.
bool WalletHub::handle(qint64 userId, const QVariantMap& command) {
    const QString type = command.value("type").toString();
    if (type == u"wallet_get_red_packet_info") {
        const QString id = command.value("redPacketId").toString();
        realtime_.pushEvent(userId, event(QStringLiteral("wallet_red_packet_info"), infoFor(userId, id)));
        return true;
    }
    if (type != u"wallet_claim_red_packet") return false;
    const QString id = command.value("redPacketId").toString();
    // The claim's transaction is over when this returns, so the events below report a finished
    // result.
    const WalletStore::Claim c = store_->claim(userId, id, nowMs());
    const QString amount = minorUnitsText(c.amount);
    // Built by hand because success and message sit beside data, where the event helper has no
    // place for them. A refusal sends an empty amount, not "0.00".
    QVariantMap answer{{"type", "wallet_red_packet_claimed"},
                       {"success", c.success},
                       {"message", c.success ? QString() : c.message},
                       {"data", QVariantMap{{"amount", c.success ? amount : QString()}, {"redPacketId", id}}}};
    realtime_.pushEvent(userId, answer);
    // A repeated claim is answered with the earlier amount but moves no points, so a new balance
    // event or a second notice to the sender would be misleading.
    if (c.success && !c.repeated) {
        realtime_.pushEvent(userId, event(QStringLiteral("wallet_balance_updated"),
                                          {{"newBalance", minorUnitsText(store_->balanceOf(userId).balance)}}));
        // The packet is read again to find its sender. A sender who claims a share of their own
        // packet receives this notice too.
        if (const auto p = store_->redPacket(id)) {
            realtime_.pushEvent(p->senderId,
                                event(QStringLiteral("wallet_red_packet_claim_notification"),
                                      {{"claimerName", nameOf(userId)}, {"amount", amount}, {"redPacketId", id}}));
        }
    }
    return true;
}

void WalletHub::registerRest() {
    LocalServer* s = &server_;
    WalletStore* w = store_.get();
    // Wraps a route so that its body runs only after the bearer token has been resolved to an
    // account. The bodies take the user id from that account and not from the request. The inner
    // lambda copies body because the parameter is gone once authed returns.
    auto authed = [s](std::function<ServerResponse(qint64, const ServerRequest&)> body) {
        return [s, body](const ServerRequest& request) {
            const auto user = s->accounts().userForToken(request.bearerToken());
            if (!user) return unauthorized();
            return body(user->id, request);
        };
    };
    server_.addRoute(
        "GET", kWalletApi + QStringLiteral("balance"), authed([w](qint64 me, const ServerRequest&) {
            // A user without a wallet row gets "0.00" for both amounts and no payment password,
            // because balanceOf returns its defaults then.
            const WalletStore::Balance b = w->balanceOf(me);
            return ServerResponse::ok(QJsonObject{{QStringLiteral("balance"), minorUnitsText(b.balance)},
                                                  {QStringLiteral("frozenBalance"), minorUnitsText(b.frozen)},
                                                  {QStringLiteral("hasPaymentPassword"), b.hasPaymentPassword}});
        }));
    server_.addRoute("GET", kWalletApi + QStringLiteral("transactions"), authed([w](qint64 me, const ServerRequest& r) {
                         bool ok = false;
                         // toInt reports failure for a missing value as well as for one that is
                         // not a number, so both cases fall back to page 0, and below to a limit
                         // of 20.
                         int page = r.query.queryItemValue(QStringLiteral("page")).toInt(&ok);
                         if (!ok) page = 0;
                         int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
                         if (!ok) limit = 20;
                         QString type = r.query.queryItemValue(QStringLiteral("type"));
                         // Any other value, including a missing one, becomes "all" and is not
                         // treated as an error.
                         if (type != u"income" && type != u"expense") type = QStringLiteral("all");
                         const QJsonArray items = w->transactions(me, page, limit, type);
                         return ServerResponse::ok(QJsonObject{{QStringLiteral("items"), items},
                                                               {QStringLiteral("page"), page},
                                                               {QStringLiteral("hasMore"), items.size() >= limit}});
                     }));
    server_.addRoute("POST", kWalletApi + QStringLiteral("verify-payment-password"),
                     authed([w](qint64 me, const ServerRequest& r) {
                         BodyReader body(r);
                         const QString password = body.string("password");
                         if (!body.ok()) return body.errorResponse();
                         // Asked separately because verifyPaymentPassword returns false both for a
                         // wrong password and for none set, and the client gets a different code
                         // for each.
                         if (!w->hasPaymentPassword(me)) {
                             return ServerResponse::error(400, QStringLiteral("尚未设置支付密码"),
                                                          QStringLiteral("NO_PAYMENT_PASSWORD"));
                         }
                         if (!w->verifyPaymentPassword(me, password)) {
                             return ServerResponse::error(400, QStringLiteral("支付密码错误"),
                                                          QStringLiteral("WRONG_PAYMENT_PASSWORD"));
                         }
                         return ServerResponse::ok();
                     }));
    server_.addRoute("POST", kWalletApi + QStringLiteral("set-payment-password"),
                     authed([w](qint64 me, const ServerRequest& r) {
                         BodyReader body(r);
                         const QString password = body.string("password");
                         const bool hasOld = body.object().contains(QStringLiteral("oldPassword"));
                         const QString old = body.string("oldPassword");
                         if (!body.ok()) return body.errorResponse();
                         if (!isPaymentPassword(password)) return badRequest(QStringLiteral("支付密码须为6位数字"));
                         // The first password can be set without an old one. After that the old
                         // one has to be sent and must match; if the key is missing, the condition
                         // is decided without hashing anything.
                         if (w->hasPaymentPassword(me) && (!hasOld || !w->verifyPaymentPassword(me, old))) {
                             return ServerResponse::error(400, QStringLiteral("旧密码错误"),
                                                          QStringLiteral("WRONG_PAYMENT_PASSWORD"));
                         }
                         w->setPaymentPassword(me, password);
                         return ServerResponse::ok();
                     }));
}

void WalletHub::registerControl() {
    server_.addRoute("POST", QStringLiteral("/control/wallet/red-packet"), [this](const ServerRequest& r) {
        BodyReader body(r);
        RedPacketArgs a;
        a.senderId = body.integer("senderId");
        a.conversationId = body.requiredString("conversationId");
        a.count = static_cast<int>(body.integer("count", 1));
        a.type = static_cast<int>(body.integer("type", 1));
        a.targetUserId = body.integer("targetUserId");
        a.greeting = body.string("greeting");
        // The body gives seconds and the packet needs milliseconds, so the default of 86400
        // becomes 86400000. A value of 0 makes a packet that is already expired when it is posted.
        a.expiresInMs = body.integer("expiresInSeconds", 24 * 3600) * 1000;
        if (!body.ok()) return body.errorResponse();
        // Read from the raw object because the total may be a text or a number, which amountOf
        // tells apart.
        const auto total = amountOf(body.object().value(QStringLiteral("total")));
        if (!total) return badRequest(QStringLiteral("total must be an amount"));
        a.total = *total;
        const auto content = sendRedPacket(a);
        if (!content) return badRequest(QStringLiteral("the sender cannot fund it, or the total is below the count"));
        return ServerResponse::ok(QJsonObject::fromVariantMap(*content));
    });
    // A deposit or a withdrawal bill for a user, with an optional notice of
    // it (content type 12) posted by noticeSenderId into conversationId.
    server_.addRoute("POST", QStringLiteral("/control/wallet/bill"), [this](const ServerRequest& r) {
        BodyReader body(r);
        const qint64 userId = body.integer("userId");
        WalletStore::Bill bill;
        bill.type = static_cast<int>(body.integer("type", 0));
        bill.status = static_cast<int>(body.integer("status", 1));
        bill.remark = body.string("remark");
        bill.txHash = body.string("txHash");
        bill.address = body.string("address");
        bill.rejectReason = body.string("rejectReason");
        const QString conversationId = body.string("conversationId");
        const qint64 noticeSender = body.integer("noticeSenderId");
        if (!body.ok()) return body.errorResponse();
        const auto amount = amountOf(body.object().value(QStringLiteral("amount")));
        // addBill would store other types as rows that move no points, so this route limits itself
        // to deposits and withdrawals.
        if (!amount || userId <= 0 || (bill.type != 0 && bill.type != 1)) {
            return badRequest(QStringLiteral("a user, type 0 or 1 and an amount are required"));
        }
        bill.amount = *amount;
        // Only a withdrawal can fail here. The return also keeps a notice from being posted for a
        // bill that was not booked.
        if (!store_->addBill(userId, bill)) return badRequest(QStringLiteral("the balance is too small"));
        if (!conversationId.isEmpty()) {
            postNotice(conversationId, noticeSender,
                       {{"notifType", bill.type == 0 ? "deposit" : "withdraw"},
                        {"title", bill.type == 0 ? QStringLiteral("充值到账") : QStringLiteral("提现通知")},
                        {"amount", minorUnitsText(bill.amount)},
                        {"detail", bill.remark},
                        {"txHash", bill.txHash},
                        {"address", bill.address},
                        {"time", QDateTime::currentSecsSinceEpoch()}});
        }
        return ServerResponse::ok();
    });
}

}  // namespace qv::server
