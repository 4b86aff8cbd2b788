// The local server's wallet under a burst, over loopback on the system
// clock, against the server's own cheapest wallet answer:
//  - claims: 100 signed-in real-time connections send
//    "wallet_claim_red_packet" for one red packet of 100 shares at the same
//    moment; the time until every connection has its answer (each claim
//    moves one share in one transaction and pushes two events);
//  - reads (the yardstick): 100 "GET /api/wallet/balance" requests of the
//    same 100 users put in flight at the same moment; the time until every
//    reply has come.
// Each round uses a new red packet. Medians of both and their ratio are
// printed.
//
//   bench/qv_wallet_bench [rounds]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "account_store.h"
#include "local_server.h"
#include "realtime_server.h"
#include "server/support/realtime_peer.h"
#include "server/support/server_fixture.h"
#include "wallet_routes.h"

namespace {

constexpr int kWalletBenchUsers = 100;

double walletBenchMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    auto options = qv::test::ServerFixture::defaultOptions();
    options.passwordIterations = 1;
    qv::server::LocalServer http(options);
    QString error;
    if (!http.start(&error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    qv::server::RealtimeServer realtime(http.accounts());
    if (!realtime.start(0, &error)) {
        std::fprintf(stderr, "real-time server: %s\n", qPrintable(error));
        return 1;
    }
    qv::server::WalletHub wallet(http, realtime);
    const qint64 sender = http.accounts().findUser("demo1")->id;
    const qint64 other = http.accounts().findUser("demo2")->id;
    wallet.seedDemoBalances({sender}, qint64(rounds + 2) * 100 * 100);

    std::vector<std::unique_ptr<qv::test::RealtimePeer>> peers;
    std::vector<QByteArray> tokens;
    for (int i = 0; i < kWalletBenchUsers; ++i) {
        qv::server::UserRecord user;
        http.accounts().createUser(QStringLiteral("bench%1").arg(i), "pw-123456", QStringLiteral("bench%1").arg(i), {},
                                   0, {}, &user);
        const QString token = http.accounts().createSession(user.id, {"dev", "dev", "linux", "1.0+1"});
        tokens.push_back("Bearer " + token.toUtf8());
        peers.push_back(std::make_unique<qv::test::RealtimePeer>(realtime.url(), token));
        if (!peers.back()->authenticated) {
            std::fprintf(stderr, "peer %d did not sign in\n", i);
            return 1;
        }
    }
    const QString conversation =
        QStringLiteral("private_%1_%2").arg(std::min(sender, other)).arg(std::max(sender, other));
    QNetworkAccessManager network;
    const QUrl balanceUrl(http.apiBaseUrl() + QStringLiteral("/api/wallet/balance"));

    std::vector<double> claimMs;
    std::vector<double> readMs;
    for (int round = 0; round <= rounds; ++round) {
        qv::server::WalletHub::RedPacketArgs a;
        a.senderId = sender;
        a.conversationId = conversation;
        a.count = kWalletBenchUsers;
        a.total = kWalletBenchUsers * 100;
        a.type = 1;
        const QString id = wallet.sendRedPacket(a).value_or(QVariantMap()).value("redPacketId").toString();
        if (id.isEmpty()) {
            std::fprintf(stderr, "no red packet in round %d\n", round);
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        for (auto& peer : peers) peer->send({{"type", "wallet_claim_red_packet"}, {"redPacketId", id}});
        int successes = 0;
        for (auto& peer : peers) {
            const QVariantMap answer = peer->next(QStringLiteral("wallet_red_packet_claimed"), 60'000);
            successes += answer.value("success").toBool() ? 1 : 0;
        }
        const double claims = double(timer.nsecsElapsed()) / 1e6;
        for (auto& peer : peers) peer->next(QStringLiteral("wallet_balance_updated"), 60'000);
        if (successes != kWalletBenchUsers) {
            std::fprintf(stderr, "round %d: %d claims of %d succeeded\n", round, successes, kWalletBenchUsers);
            return 1;
        }

        timer.restart();
        int replies = 0;
        for (const QByteArray& token : tokens) {
            QNetworkRequest request(balanceUrl);
            request.setRawHeader("Authorization", token);
            QNetworkReply* reply = network.get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &replies] {
                ++replies;
                reply->deleteLater();
            });
        }
        qv::test::waitUntil([&] { return replies == kWalletBenchUsers; }, 60'000);
        const double reads = double(timer.nsecsElapsed()) / 1e6;
        if (round > 0) {  // the first round warms both sides up
            claimMs.push_back(claims);
            readMs.push_back(reads);
        }
    }
    const double claims = walletBenchMedian(claimMs);
    const double reads = walletBenchMedian(readMs);
    std::printf("%d simultaneous claims on one packet:  median %.2f ms\n", kWalletBenchUsers, claims);
    std::printf("%d simultaneous balance reads:         median %.2f ms\n", kWalletBenchUsers, reads);
    std::printf("ratio claims / reads: %.2f (%d rounds)\n", reads > 0 ? claims / reads : 0.0, rounds);
    return 0;
}
