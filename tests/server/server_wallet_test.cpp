// The local server's wallet: integer shares that add up, claims that move
// exactly one share per user in one transaction, the pushes a claim makes,
// bills with their filters, and the payment password kept only as a hash.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <memory>

#include "account_store.h"
#include "local_server.h"
#include "realtime_server.h"
#include "server_database.h"
#include "server/support/realtime_peer.h"
#include "server/support/server_fixture.h"
#include "support/test_support.h"
#include "wallet_routes.h"

namespace qv {
namespace {

using test::RealtimePeer;

// Amounts are kept as whole hundredths in a qint64. The largest case has 17 digits, more than a
// double can hold exactly, so a detour through floating point would show up here.
TEST(ServerWalletAmounts, MinorUnitsParseAndPrintWithoutLoss) {
    struct Case {
        const char* text;
        // Empty means the text is refused. A third decimal is refused and not rounded, while a
        // single one counts as tenths: "12.5" is 1250.
        std::optional<qint64> minor;
    } cases[] = {{"12", 1200},
                 {"12.5", 1250},
                 {"0.01", 1},
                 {"999999999999999.99", 99999999999999999},
                 {"1.234", std::nullopt},
                 {"-1", std::nullopt},
                 {"abc", std::nullopt},
                 {"", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(server::parseMinorUnits(QString::fromLatin1(c.text)), c.minor) << c.text;
    }
    // Printing gives two decimals even where the input had one, so "12.5" comes back as "12.50".
    EXPECT_EQ(server::minorUnitsText(1250), QStringLiteral("12.50"));
    EXPECT_EQ(server::minorUnitsText(99999999999999999), QStringLiteral("999999999999999.99"));
}

TEST(ServerWalletAmounts, SharesAreWholeUnitsAndAddUpToTheTotal) {
    // A total of 5 in 5 shares leaves only ones, and 3 in 1 share gives the whole total. 100001
    // does not divide by 7 (7 times 14285 is 99995), so the 6 units left over must not be lost.
    for (const auto& [total, count] : QList<QPair<qint64, int>>{{1000, 5}, {5, 5}, {100001, 7}, {3, 1}}) {
        // Repeated because a split that varies from call to call could keep the rules in one round
        // and break them in another.
        for (int round = 0; round < 50; ++round) {
            const QList<qint64> shares = server::splitShares(total, count);
            ASSERT_EQ(shares.size(), count);
            qint64 sum = 0;
            for (qint64 s : shares) {
                EXPECT_GE(s, 1);
                sum += s;
            }
            EXPECT_EQ(sum, total);
        }
    }
    // Four units cannot give five shares of at least one unit, and no shares can carry a total of
    // 10. Both give an empty list, so a caller has to check for that before using the shares.
    EXPECT_TRUE(server::splitShares(4, 5).isEmpty());
    EXPECT_TRUE(server::splitShares(10, 0).isEmpty());
}

// Runs the HTTP server, the real-time server and the wallet together. demo1 and demo2 have money
// from the start; accounts made with account() have none.
class ServerWalletTest : public ::testing::Test {
protected:
    // The order matters: the real-time server is built on the accounts of the HTTP server, and the
    // wallet on both. A failed assertion here makes gtest skip the test body.
    void SetUp() override {
        auto options = test::ServerFixture::defaultOptions();
        // A single iteration keeps password hashing cheap, which counts when one test creates
        // twenty accounts.
        options.passwordIterations = 1;
        http = std::make_unique<server::LocalServer>(options);
        QString error;
        ASSERT_TRUE(http->start(&error)) << error.toStdString();
        realtime = std::make_unique<server::RealtimeServer>(http->accounts());
        ASSERT_TRUE(realtime->start(0, &error)) << error.toStdString();
        wallet = std::make_unique<server::WalletHub>(*http, *realtime);
        demo1 = http->accounts().findUser("demo1")->id;
        demo2 = http->accounts().findUser("demo2")->id;
        // 100000 minor units are 1000.00 for each user. The seeding also leaves a deposit bill,
        // which the paging test counts.
        wallet->seedDemoBalances({demo1, demo2}, 100000);
    }
    // Takes things down in the reverse order, so that nothing outlives what it was built on. It
    // also runs after a failed SetUp, where reset() on an empty pointer does nothing.
    void TearDown() override {
        wallet.reset();
        realtime.reset();
        http.reset();
    }
    // A new account and a session token for it.
    QPair<qint64, QString> account(const QString& name) {
        // createUser fills in the record, whose id the session needs. Callers use a new name each
        // time.
        server::UserRecord user;
        http->accounts().createUser(name, "pw-123456", name, {}, 0, {}, &user);
        return {user.id, http->accounts().createSession(user.id, {"dev", "dev", "linux", "1.0+1"})};
    }
    // Opens a session directly in the account store, so no password or login request is needed.
    QString tokenOf(qint64 userId) { return http->accounts().createSession(userId, {"dev", "dev", "linux", "1.0+1"}); }
    test::PlainReply rest(const QByteArray& method, const QString& path, const QString& token,
                          const QJsonObject& body = {}) {
        // An empty object is sent as no body at all, which is what the GET calls rely on.
        return test::plainRequest(
            method, http->apiBaseUrl() + path, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(),
            {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}});
    }
    // Reads the store directly, in minor units, so a check does not depend on the text a client is
    // sent.
    qint64 balance(qint64 userId) { return wallet->store().balanceOf(userId).balance; }
    // Sends a packet from demo1 into the private chat with demo2 and returns its id, or an empty
    // string if the wallet refuses it. The total is in minor units; the target matters for type 3,
    // which only that user may claim.
    QString packet(int count, qint64 total, int type = 1, qint64 target = 0) {
        server::WalletHub::RedPacketArgs a;
        a.senderId = demo1;
        // The smaller user id comes first, so both sides name the same conversation: users 7 and 3
        // give private_3_7.
        a.conversationId = QStringLiteral("private_%1_%2").arg(std::min(demo1, demo2)).arg(std::max(demo1, demo2));
        a.count = count;
        a.total = total;
        a.type = type;
        a.targetUserId = target;
        const auto content = wallet->sendRedPacket(a);
        return content ? content->value("redPacketId").toString() : QString();
    }

    std::unique_ptr<server::LocalServer> http;
    std::unique_ptr<server::RealtimeServer> realtime;
    std::unique_ptr<server::WalletHub> wallet;
    qint64 demo1 = 0;
    qint64 demo2 = 0;
};

TEST_F(ServerWalletTest, TwentySimultaneousClaimsOnFiveSharesMoveExactlyTheTotal) {
    const QString id = packet(5, 1000);
    ASSERT_FALSE(id.isEmpty());
    // The whole total leaves the sender when the packet is sent, before anyone has claimed a
    // share.
    EXPECT_EQ(balance(demo1), 100000 - 1000);
    // Connected before the first claim, so that none of the claim notifications is missed.
    auto sender = std::make_unique<RealtimePeer>(realtime->url(), tokenOf(demo1));
    ASSERT_TRUE(sender->authenticated);

    QList<qint64> users;
    std::vector<std::unique_ptr<RealtimePeer>> peers;
    for (int i = 0; i < 20; ++i) {
        const auto [userId, token] = account(QStringLiteral("claimer%1").arg(i));
        users << userId;
        peers.push_back(std::make_unique<RealtimePeer>(realtime->url(), token));
        ASSERT_TRUE(peers.back()->authenticated);
    }
    // All claims go out before any answer is read, so twenty of them compete for the five shares.
    for (auto& p : peers) p->send({{"type", "wallet_claim_red_packet"}, {"redPacketId", id}});

    int successes = 0;
    qint64 claimed = 0;
    for (int i = 0; i < 20; ++i) {
        // Winners and losers alike get exactly this type of answer; only the success flag tells
        // them apart.
        const QVariantMap answer = peers[i]->next("wallet_red_packet_claimed");
        ASSERT_FALSE(answer.isEmpty());
        EXPECT_EQ(answer.value("data").toMap().value("redPacketId").toString(), id);
        if (answer.value("success").toBool()) {
            ++successes;
            const qint64 share = *server::parseMinorUnits(answer.value("data").toMap().value("amount").toString());
            // The account was new and empty, so its balance must equal the share it was told.
            EXPECT_EQ(balance(users[i]), share);
            claimed += share;
            const QVariantMap pushed = peers[i]->next("wallet_balance_updated");
            EXPECT_EQ(pushed.value("data").toMap().value("newBalance").toString(), server::minorUnitsText(share));
        } else {
            EXPECT_EQ(answer.value("message").toString(), QStringLiteral("红包已领完"));
            // A refused claim must not move any money.
            EXPECT_EQ(balance(users[i]), 0);
        }
    }
    EXPECT_EQ(successes, 5);
    // The sizes of single shares may vary, but together they must give back the 1000 units taken
    // from the sender.
    EXPECT_EQ(claimed, 1000);
    for (int i = 0; i < 5; ++i) {
        // The sender gets one notice for each successful claim and so five, not twenty.
        const QVariantMap notice = sender->next("wallet_red_packet_claim_notification");
        EXPECT_EQ(notice.value("data").toMap().value("redPacketId").toString(), id);
    }
    EXPECT_EQ(wallet->store().claimsOf(id).size(), 5);
}

// A repeated claim, as after a lost answer, succeeds again with the same amount but must not take
// another share or pay twice.
TEST_F(ServerWalletTest, ASecondClaimAnswersTheFirstShareAndTakesNothing) {
    const QString id = packet(2, 500);
    auto claimer = std::make_unique<RealtimePeer>(realtime->url(), tokenOf(demo2));
    claimer->send({{"type", "wallet_claim_red_packet"}, {"redPacketId", id}});
    const QVariantMap first = claimer->next("wallet_red_packet_claimed");
    ASSERT_TRUE(first.value("success").toBool());
    // Kept after the first claim, so any second payment would show as a difference.
    const qint64 after = balance(demo2);
    claimer->send({{"type", "wallet_claim_red_packet"}, {"redPacketId", id}});
    const QVariantMap again = claimer->next("wallet_red_packet_claimed");
    EXPECT_TRUE(again.value("success").toBool());
    EXPECT_EQ(again.value("data").toMap().value("amount"), first.value("data").toMap().value("amount"));
    EXPECT_EQ(balance(demo2), after);
    // Two shares less the one claimed; the repeat must not use up the other.
    EXPECT_EQ(wallet->store().remainingShares(id), 1);

    claimer->send({{"type", "wallet_get_red_packet_info"}, {"redPacketId", id}});
    const QVariantMap info = claimer->next("wallet_red_packet_info").value("data").toMap();
    EXPECT_TRUE(info.value("hasClaimed").toBool());
    // The info is seen from the asking user's side, so it carries the amount this user claimed.
    EXPECT_EQ(info.value("myClaimedAmount"), first.value("data").toMap().value("amount"));
    EXPECT_EQ(info.value("remainingCount").toInt(), 1);
    EXPECT_EQ(info.value("claimedBy").toList().size(), 1);
}

// Type 0 may not be claimed by its own sender, and type 3 only by the user it names. Here the
// outsider tries to claim a type 3 packet meant for demo2.
TEST_F(ServerWalletTest, ClaimsThePacketKindForbidsAreRefused) {
    const auto [outsider, outsiderToken] = account(QStringLiteral("outsider"));
    struct Case {
        int type;
        bool bySender;
        const char16_t* message;
    } cases[] = {{0, true, u"不能领取自己发出的红包"}, {3, false, u"该红包仅指定用户可领取"}};
    for (const Case& c : cases) {
        const QString id = packet(1, 100, c.type, c.type == 3 ? demo2 : 0);
        const QString token = c.bySender ? tokenOf(demo1) : outsiderToken;
        auto peer = std::make_unique<RealtimePeer>(realtime->url(), token);
        // Read after the packet was sent, because sending has already taken 100 from demo1.
        const qint64 before = balance(c.bySender ? demo1 : outsider);
        peer->send({{"type", "wallet_claim_red_packet"}, {"redPacketId", id}});
        const QVariantMap answer = peer->next("wallet_red_packet_claimed");
        EXPECT_FALSE(answer.value("success").toBool());
        EXPECT_EQ(answer.value("message").toString(), QString::fromUtf16(c.message));
        EXPECT_EQ(balance(c.bySender ? demo1 : outsider), before);
    }
}

// The steps build on each other: each one depends on the password left by those before it.
TEST_F(ServerWalletTest, PaymentPasswordIsSetChangedAndKeptOnlyAsAHash) {
    const QString token = tokenOf(demo2);
    EXPECT_FALSE(
        rest("GET", "/api/wallet/balance", token).json().value("data").toObject().value("hasPaymentPassword").toBool());
    // Five digits are refused, while the six digits below are accepted.
    EXPECT_EQ(rest("POST", "/api/wallet/set-payment-password", token, {{"password", "12345"}}).status, 400);
    EXPECT_EQ(rest("POST", "/api/wallet/set-payment-password", token, {{"password", "135790"}}).status, 200);
    // Changing needs the old one.
    EXPECT_EQ(rest("POST", "/api/wallet/set-payment-password", token, {{"password", "246802"}}).status, 400);
    EXPECT_EQ(
        rest("POST", "/api/wallet/set-payment-password", token, {{"password", "246802"}, {"oldPassword", "000000"}})
            .status,
        400);
    // The first password still works, which shows that the two refused changes did not alter
    // anything.
    EXPECT_EQ(rest("POST", "/api/wallet/verify-payment-password", token, {{"password", "135790"}}).status, 200);
    EXPECT_EQ(
        rest("POST", "/api/wallet/set-payment-password", token, {{"password", "246802"}, {"oldPassword", "135790"}})
            .status,
        200);
    // After the change the first password must no longer be accepted.
    const test::PlainReply wrong = rest("POST", "/api/wallet/verify-payment-password", token, {{"password", "135790"}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.json().value("message").toString(), QStringLiteral("支付密码错误"));
    EXPECT_TRUE(
        rest("GET", "/api/wallet/balance", token).json().value("data").toObject().value("hasPaymentPassword").toBool());

    server::Statement s = http->database().prepare("SELECT pay_hash, pay_salt FROM wallets WHERE user_id = ?");
    // Parameters are counted from 1, but the columns read below from 0.
    s.bind(1, demo2);
    ASSERT_TRUE(s.step());
    // The password must not appear in the stored bytes as they are or in their hex form, and a
    // salt must be stored beside the hash.
    EXPECT_FALSE(s.columnBytes(0).contains("246802"));
    EXPECT_FALSE(s.columnBytes(0).toHex().contains("246802"));
    EXPECT_FALSE(s.columnBytes(1).isEmpty());
}

TEST_F(ServerWalletTest, BillsArePagedNewestFirstAndFilteredByDirection) {
    const QString token = tokenOf(demo2);
    for (int i = 0; i < 24; ++i) {
        server::WalletStore::Bill bill;
        // Even numbers are money in (type 0) and odd ones money out (type 1). Each withdrawal
        // follows a deposit of the same size, so the balance does not fall below its start.
        bill.type = i % 2 == 0 ? 0 : 1;
        bill.amount = 100;
        bill.remark = QString::number(i);
        ASSERT_TRUE(wallet->store().addBill(demo2, bill));
    }
    const QJsonObject first = rest("GET", "/api/wallet/transactions?page=0&limit=20&type=all", token).json();
    const QJsonArray items = first.value("data").toObject().value("items").toArray();
    // Pages count from 0. With the seeded deposit there are 25 bills: page 0 holds numbers 23 down
    // to 4, and page 1 the remaining five.
    ASSERT_EQ(items.size(), 20);
    EXPECT_EQ(items.first().toObject().value("remark").toString(), QStringLiteral("23"));
    EXPECT_EQ(items.first().toObject().value("amount").toString(), QStringLiteral("1.00"));
    EXPECT_EQ(rest("GET", "/api/wallet/transactions?page=1&limit=20&type=all", token)
                  .json()
                  .value("data")
                  .toObject()
                  .value("items")
                  .toArray()
                  .size(),
              5);  // 24 and the seeded deposit
    const QJsonArray expense = rest("GET", "/api/wallet/transactions?page=0&limit=20&type=expense", token)
                                   .json()
                                   .value("data")
                                   .toObject()
                                   .value("items")
                                   .toArray();
    // The filter works before paging: the 12 odd numbers all fit on the first page.
    EXPECT_EQ(expense.size(), 12);
    for (const QJsonValue& v : expense) EXPECT_EQ(v.toObject().value("type").toInt(), 1);
    // A withdrawal larger than the balance is refused and writes nothing.
    server::WalletStore::Bill tooMuch;
    tooMuch.type = 1;
    // The amount is positive and the type gives its direction. This one is 100000.00 against a
    // balance of 1000.00.
    tooMuch.amount = 10'000'000;
    EXPECT_FALSE(wallet->store().addBill(demo2, tooMuch));
    // Twelve deposits and twelve withdrawals of 100 cancel out, so the balance is the seeded one
    // and the refused bill has left no trace in it.
    EXPECT_EQ(balance(demo2), 100000 + 12 * 100 - 12 * 100);
}

}  // namespace
}  // namespace qv
