// The bills page's list, model side, against the local server over
// loopback: 1,000 bills paged in 20 at a time (50 pages) by the page state,
// as the list's end asks for them. At every change the list's binding
// reads the rows again, so each change is timed the way the view pays for
// it: rows("all"), every row's texts rebuilt.
//  - the yardstick: items("all") at 1,000 rows, the same maps handed over
//    with nothing computed (what a bare list of the same rows is given);
//  - rows("all") at 1,000 rows against that, and the rows() time of the
//    last page's change against the first page's (the growth per page);
//  - the page round trips, for scale.
//
//   bench/qv_bills_bench [repeats]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "account_store.h"
#include "core/net/api_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/secure_storage.h"
#include "features/wallet/wallet_page_states.h"
#include "local_server.h"
#include "realtime_server.h"
#include "server/support/server_fixture.h"
#include "wallet_routes.h"

namespace {

constexpr int kBillsBenchCount = 1000;

double billsBenchMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool billsBenchWait(const std::function<bool()>& done, int limitMs = 30'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double billsBenchMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    // The client's files (the stored token) go to a folder of this run.
    // Static: the client's singletons let go of their files before it goes.
    static QTemporaryDir home;
    qputenv("QUORVANE_HOME", home.path().toUtf8());
    qputenv("QUORVANE_SECRET_BACKEND", "file");
    QCoreApplication app(argc, argv);
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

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
    const qint64 user = http.accounts().findUser("demo1")->id;
    // A mix of the kinds the rows tell apart: deposits, withdrawals under
    // review, transfers, red packets; the withdrawals stay within the balance.
    wallet.seedDemoBalances({user}, qint64(kBillsBenchCount) * 1000);
    for (int i = 0; i < kBillsBenchCount; ++i) {
        qv::server::WalletStore::Bill bill;
        bill.type = i % 7;
        bill.amount = 100 + i;
        bill.status = i % 5 == 0 ? 0 : 1;
        bill.remark = QStringLiteral("账单备注 %1").arg(i);
        if (!wallet.store().addBill(user, bill)) {
            std::fprintf(stderr, "bill %d was refused\n", i);
            return 1;
        }
    }
    qv::ApiClient::instance().setBaseUrl(http.apiBaseUrl());
    const QString token = http.accounts().createSession(user, {"dev", "dev", "linux", "1.0+1"});
    qv::SecureStorage::instance().writeToken(token);
    qv::ApiClient::instance().setToken(token, true);

    qv::BillsPageState state;
    // Each change re-reads the rows, as the list's binding does.
    std::vector<std::pair<int, double>> rowsAtChange;  // rows, ms
    QObject::connect(&state, &qv::BillsPageState::changed, &state, [&] {
        QElapsedTimer t;
        t.start();
        const QVariantList rows = state.rows(QStringLiteral("all"));
        rowsAtChange.emplace_back(int(rows.size()), billsBenchMs(t));
    });
    std::vector<double> roundTrips;
    const QString all = QStringLiteral("all");
    for (int page = 0; state.hasMore(all) || page == 0; ++page) {
        QElapsedTimer t;
        t.start();
        state.loadPage(all, page > 0);
        if (!billsBenchWait([&] { return !state.isLoading(all); })) {
            std::fprintf(stderr, "page %d never came\n", page);
            return 1;
        }
        roundTrips.push_back(billsBenchMs(t));
        // A refused page leaves the list as it was and still asks for more.
        const qsizetype now = state.items(all).size();
        if (state.hasMore(all) && now != (page + 1) * 20) {
            std::fprintf(stderr, "page %d left %lld rows\n", page, static_cast<long long>(now));
            return 1;
        }
    }
    const int loaded = int(state.items(all).size());
    if (loaded < kBillsBenchCount) {
        std::fprintf(stderr, "only %d of %d bills were paged in\n", loaded, kBillsBenchCount);
        return 1;
    }

    std::vector<double> rowsMs;
    std::vector<double> itemsMs;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        const QVariantList rows = state.rows(all);
        rowsMs.push_back(billsBenchMs(t));
        t.restart();
        const QVariantList items = state.items(all);
        // A copy shares its data: touch each row the way a delegate reads it.
        qint64 touched = 0;
        for (const QVariant& item : items) touched += item.toMap().size();
        itemsMs.push_back(billsBenchMs(t));
        if (rows.size() != items.size() || touched == 0) return 1;
    }
    double rowsTotal = 0;
    double firstPageRows = 0;
    double lastPageRows = 0;
    for (const auto& [count, ms] : rowsAtChange) {
        rowsTotal += ms;
        if (count > 0 && count <= 20) firstPageRows = std::max(firstPageRows, ms);
        if (count == loaded) lastPageRows = std::max(lastPageRows, ms);
    }
    const double rows = billsBenchMedian(rowsMs);
    const double items = billsBenchMedian(itemsMs);
    std::printf("%d bills in %zu pages, %zu changes\n", loaded, roundTrips.size(), rowsAtChange.size());
    std::printf("page round trip (load-more to rows in the state): median %.2f ms, slowest %.2f ms\n",
                billsBenchMedian(roundTrips), *std::max_element(roundTrips.begin(), roundTrips.end()));
    std::printf("rows() at %d rows: median %.2f ms; items with each map read: %.3f ms; ratio %.1f (%d repeats)\n",
                loaded, rows, items, items > 0 ? rows / items : 0.0, repeats);
    std::printf("rows() at the last page's change / at the first page's: %.1f (%.2f ms / %.2f ms)\n",
                firstPageRows > 0 ? lastPageRows / firstPageRows : 0.0, lastPageRows, firstPageRows);
    std::printf("rows() over all changes while paging: %.1f ms\n", rowsTotal);
    return 0;
}
