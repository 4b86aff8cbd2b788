// Red-packet cards on one screen when one packet is claimed, over loopback
// against the local server, on the system clock. The signed-in client has
// n cards (RedPacketCardState, as the chat's bubbles hold them) for n
// packets of one chat; it claims one of them. Every card asks for its
// packet's info again after a successful claim, so the figures are:
//  - info requests the server received for the one claim;
//  - the time from the claim being sent until the info answers of all n
//    cards are back in the client.
// n = 50 against n = 1 (the yardstick), medians of the rounds, each round
// with fresh packets.
//
//   bench/qv_red_packet_bench [rounds]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "account_store.h"
#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/im_database.h"
#include "event_loop_wait.h"
#include "im/ws/ws_client.h"
#include "local_server.h"
#include "platform/fake/fake_platform.h"
#include "realtime_server.h"
#include "ui/messages/wallet_bubbles.h"
#include "wallet_routes.h"

namespace {

using qv::bench::runVoid;
using qv::bench::waitFor;

double redPacketMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct RedPacketFigures {
    double ms = 0;
    double requests = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    qv::setDebugConsolePrint([](const QString&) {});
    QTemporaryDir dir;
    qputenv("QUORVANE_HOME", dir.path().toUtf8());
    auto platform = std::make_unique<qv::platform::FakePlatform>(dir.path().toStdString());
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    qv::PreferencesBackend::instance().resetForTests();
    qv::PreferencesBackend::instance().setScope(QStringLiteral("r_"), dir.filePath("prefs.json"));

    qv::server::ServerOptions options;
    options.port = 0;
    options.passwordIterations = 1;
    options.seedDemoAccounts = false;
    auto server = std::make_unique<qv::server::LocalServer>(options);
    server->start();
    auto realtime = std::make_unique<qv::server::RealtimeServer>(server->accounts());
    realtime->start();
    auto wallet = std::make_unique<qv::server::WalletHub>(*server, *realtime);
    qv::server::UserRecord sender;
    server->accounts().createUser("sender", "pw-123456", "sender", {}, 0, {}, &sender);
    qv::server::UserRecord me;
    server->accounts().createUser("claimer", "pw-123456", "claimer", {}, 0, {}, &me);
    const QString token = server->accounts().createSession(me.id, {"dev", "dev", "windows", "1.0+1"});
    const QString conv =
        QStringLiteral("private_%1_%2").arg(std::min(sender.id, me.id)).arg(std::max(sender.id, me.id));
    qv::server::WalletStore::Bill funds;
    funds.amount = 100'000'000;
    wallet->store().addBill(sender.id, funds);

    qv::PreferencesStore::backend().setString("userId", QString::number(me.id));
    qv::SecureStorage::instance().writeToken(token);
    auto db = std::make_unique<qv::ImDatabase>();
    runVoid(db->switchUser(QString::number(me.id)));
    auto client = std::make_unique<qv::WsClient>(db.get());
    client->setBaseUrl(realtime->url());
    if (!waitFor([&] { return client->isAuthenticated() && !client->authSuccessSignalPending(); })) {
        std::fprintf(stderr, "red_packet_bench: the client did not sign in\n");
        return 1;
    }

    int infos = 0;
    bool claimed = false;
    QObject::connect(client.get(), &qv::WsClient::walletEvent, client.get(), [&](const QVariantMap& e) {
        const QString type = e.value("type").toString();
        if (type == QLatin1String("wallet_red_packet_info")) ++infos;
        if (type == QLatin1String("wallet_red_packet_claimed")) claimed = e.value("success").toBool();
    });
    const auto newPacket = [&] {
        qv::server::WalletHub::RedPacketArgs a;
        a.senderId = sender.id;
        a.conversationId = conv;
        a.count = 2;
        a.total = 200;
        a.type = 1;
        return wallet->sendRedPacket(a).value_or(QVariantMap()).value("redPacketId").toString();
    };
    // One round: n cards on screen, then one claim.
    const auto round = [&](int n, RedPacketFigures* out) {
        std::vector<std::unique_ptr<qv::ui::RedPacketCardState>> cards;
        QString first;
        infos = 0;
        for (int i = 0; i < n; ++i) {
            const QString id = newPacket();
            if (first.isEmpty()) first = id;
            cards.push_back(std::make_unique<qv::ui::RedPacketCardState>(client.get(), nullptr));
            cards.back()->start(QString::fromUtf8(QJsonDocument(QJsonObject{{"redPacketId", id}}).toJson()));
        }
        if (!waitFor([&] { return infos == n; })) return false;  // each card's first ask
        infos = 0;
        claimed = false;
        const int requestsBefore = static_cast<int>(realtime->framesOfType("wallet_get_red_packet_info").size());
        QElapsedTimer timer;
        timer.start();
        client->sendMap({{"type", "wallet_claim_red_packet"}, {"redPacketId", first}});
        if (!waitFor([&] { return claimed && infos == n; })) return false;
        out->ms = double(timer.nsecsElapsed()) / 1e6;
        // Late requests, if any, would show here.
        waitFor([] { return false; }, 50);
        out->requests = static_cast<int>(realtime->framesOfType("wallet_get_red_packet_info").size()) - requestsBefore;
        return true;
    };

    std::vector<double> oneMs, manyMs, oneRequests, manyRequests;
    for (int r = 0; r <= rounds; ++r) {
        RedPacketFigures one, many;
        if (!round(1, &one) || !round(50, &many)) {
            std::fprintf(stderr, "red_packet_bench: round %d did not settle\n", r);
            return 1;
        }
        if (r > 0) {  // the first round warms both up
            oneMs.push_back(one.ms);
            manyMs.push_back(many.ms);
            oneRequests.push_back(one.requests);
            manyRequests.push_back(many.requests);
        }
    }
    const double a = redPacketMedian(oneMs);
    const double b = redPacketMedian(manyMs);
    std::printf("1 card:   %.0f info requests, settled after %.2f ms (median)\n", redPacketMedian(oneRequests), a);
    std::printf("50 cards: %.0f info requests, settled after %.2f ms (median)\n", redPacketMedian(manyRequests), b);
    std::printf("ratio 50 / 1: requests %.1f, time %.2f (%d rounds)\n",
                redPacketMedian(oneRequests) > 0 ? redPacketMedian(manyRequests) / redPacketMedian(oneRequests) : 0.0,
                a > 0 ? b / a : 0.0, rounds);
    // The instance lock lies in the temporary home: let go of it before the
    // home is removed.
    qv::InstanceScope::instance().release();
    return 0;
}
