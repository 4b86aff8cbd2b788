// The wallet's service and screen states against the local server on
// loopback: the facade's result maps, the wallet page's balance and pushes,
// the payment password pad's flows, the bills' paging, and the red-packet
// card and dialog over the real-time connection.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "core/net/api_client.h"
#include "core/net/http_client.h"
#include "core/net/http_settings.h"
#include "features/wallet/wallet_api.h"
#include "features/wallet/wallet_page_states.h"
#include "im/ws/ws_test_support.h"
#include "local_server.h"
#include "server_control.h"
#include "wallet_routes.h"

namespace qv {
namespace {

using namespace qv::test;

// Runs the wallet's facade, page states and dialogs against a local HTTP and WebSocket server, so
// that requests, pushes and answers take their real asynchronous path. The fixture signs in two
// accounts, adds a WalletHub to the base fixture's server and points the shared ApiClient at it;
// tests then prepare data directly in the hub's store. Faults and scripted answers slow or refuse
// chosen requests, and the received-request log shows what was actually sent. ApiClient and the
// in-flight counter are shared by the whole process, so the token is cleared on both sides of a
// test, and tests wait for conditions instead of assuming that an answer has arrived.
class WalletStatesTest : public test::WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        // The hub is built from the server and the real-time service, so the base SetUp has to run
        // first.
        wallet = std::make_unique<server::WalletHub>(server->server(), *realtime);
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        ApiClient::instance().clearToken();
        me = makeAccount(QStringLiteral("me"));
        other = makeAccount(QStringLiteral("other"));
        ws = &signIn(me);
        // Pushes and wallet frames need an authenticated socket, so no test body starts before
        // this holds.
        ASSERT_TRUE(waitAuthenticated(*ws));
        ApiClient::instance().setToken(me.token, true);
    }
    void TearDown() override {
        ApiClient::instance().clearToken();
        WsFixture::TearDown();
        // The hub is released last, so it still exists while the base fixture is being torn down.
        wallet.reset();
    }
    // Counts requests since the log was last cleared. The caller passes the path without the base
    // path, which is added here.
    int requestsTo(const QString& apiPath) {
        return int(server->control().receivedFor(server::LocalServer::kApiBasePath + apiPath).size());
    }
    // Gives an empty object when nothing was received, so a check on a key fails in the ordinary
    // way instead of reading past an empty list.
    QJsonObject lastBody(const QString& apiPath) {
        const auto r = server->control().receivedFor(server::LocalServer::kApiBasePath + apiPath);
        return r.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(r.last().body).object();
    }
    // A status of 0 refuses nothing and leaves only the delay, which is how tests keep a request
    // in flight for a while. The rule applies to the given number of requests and matches by path
    // prefix.
    void fault(const QString& apiPath, int status, const QString& message, int times = 1, int delayMs = 0) {
        server::FaultRule rule;
        rule.pathPrefix = server::LocalServer::kApiBasePath + apiPath;
        rule.refuseStatus = status;
        rule.refuseMessage = message;
        rule.refuseCode = QStringLiteral("REFUSED");
        rule.delayMs = delayMs;
        rule.times = times;
        server->control().addFault(rule);
    }
    // Amounts are in minor units: 100 shows as 1.00.
    void bills(qint64 userId, int count, int type = 0) {
        for (int i = 0; i < count; ++i) {
            server::WalletStore::Bill bill;
            bill.type = type;
            bill.amount = 100;
            // A failed ASSERT leaves only this helper, not the calling test, which goes on with
            // fewer bills and the failure recorded.
            ASSERT_TRUE(wallet->store().addBill(userId, bill));
        }
    }
    // The smaller id comes first, so both members get the same conversation id: users 3 and 9 give
    // private_3_9 whichever of them is me.
    QString conversation() const {
        return QStringLiteral("private_%1_%2")
            .arg(std::min(me.userId, other.userId))
            .arg(std::max(me.userId, other.userId));
    }
    // A red packet of sender's into the conversation of me and other.
    QString packet(qint64 sender, int type = 1, qint64 target = 0, int count = 2) {
        // The sender is credited first so that the packet can be paid for: 10000 minor units
        // against a total of 1000.
        server::WalletStore::Bill funds;
        funds.amount = 10000;
        wallet->store().addBill(sender, funds);
        server::WalletHub::RedPacketArgs a;
        a.senderId = sender;
        a.conversationId = conversation();
        a.count = count;
        a.total = 1000;
        a.type = type;
        a.targetUserId = target;
        // If sending fails, the result is an empty id and no exception is thrown; the caller's
        // wait for the packet's info is then what fails.
        return wallet->sendRedPacket(a).value_or(QVariantMap()).value("redPacketId").toString();
    }
    static bool idle() { return HttpClient::requestsInFlight() == 0; }

    std::unique_ptr<server::WalletHub> wallet;
    WsAccount me;
    WsAccount other;
    WsClient* ws = nullptr;
};

TEST_F(WalletStatesTest, FacadeAnswersMapsForSuccessAndEveryFailure) {
    bills(me.userId, 1);
    const QVariantMap ok = runTask(WalletFacade().getBalance());
    EXPECT_EQ(ok.value("success"), QVariant(true));
    EXPECT_EQ(ok.value("data").toMap().value("balance").toString(), "1.00");
    EXPECT_EQ(ok.value("data").toMap().value("hasPaymentPassword"), QVariant(false));

    server::ScriptedAnswer broken;
    broken.path = server::LocalServer::kApiBasePath + QStringLiteral("/api/wallet/balance");
    broken.status = 500;
    broken.headers = {{"Content-Type", "text/plain"}};
    broken.body = "gateway fell over";
    // Two answers are scripted because the same failure is asked for twice: once from WalletApi
    // and once through the facade, which puts "Exception: " in front of the message.
    broken.times = 2;
    server->control().addScript(broken);
    EXPECT_EQ(runTask(WalletApi().getBalance()).value("message").toString(), "服务器错误 500");
    const QVariantMap failed = runTask(WalletFacade().getBalance());
    EXPECT_EQ(failed.value("success"), QVariant(false));
    EXPECT_EQ(failed.value("message").toString(), "Exception: 服务器错误 500");
    EXPECT_TRUE(failed.value("data").isNull());

    // Refused without a message: the service's own default text.
    server::ScriptedAnswer refused;
    refused.path = server::LocalServer::kApiBasePath + QStringLiteral("/api/wallet/transactions");
    refused.headers = {{"Content-Type", "application/json"}};
    // Here success is the text "true" and not a boolean, and that counts as a failure even though
    // data is present.
    refused.body = R"({"success": "true", "data": {"items": []}})";
    refused.times = 1;
    server->control().addScript(refused);
    EXPECT_EQ(runTask(WalletFacade().getTransactions(0, "all")).value("message").toString(), "Exception: 账单获取失败");

    // Without an old password the oldPassword key is left out of the body altogether, not sent as
    // null; the check on the body's keys pins this.
    const WalletActionResult set = runTask(WalletFacade().setPaymentPassword("135790", std::nullopt));
    EXPECT_TRUE(set.success);
    EXPECT_EQ(lastBody("/api/wallet/set-payment-password").keys(), QStringList{"password"});
    const WalletActionResult wrong = runTask(WalletFacade().verifyPaymentPassword("000000"));
    EXPECT_FALSE(wrong.success);
    EXPECT_EQ(wrong.message, std::optional<QString>("支付密码错误"));
}

TEST_F(WalletStatesTest, PaymentPasswordIsNeverSentOverPlainHttpToAnotherHost) {
    ApiClient::instance().setBaseUrl(QStringLiteral("http://wallet.example.invalid/appserver"));
    // Setup may already have made requests, so the count is compared with this starting value and
    // not with zero.
    const int before = int(server->control().received().size());
    const WalletActionResult r = runTask(WalletFacade().setPaymentPassword("135790", std::nullopt));
    EXPECT_FALSE(r.success);
    // A failed result alone would prove little, as a host that cannot be resolved fails too. The
    // specific message, together with no request in flight, shows that the refusal came before
    // anything was sent.
    EXPECT_EQ(r.message, std::optional<QString>(WalletApi::insecureTransportMessage()));
    EXPECT_EQ(int(server->control().received().size()), before);
    EXPECT_EQ(HttpClient::requestsInFlight(), 0);
}

TEST_F(WalletStatesTest, WalletPageFollowsPushesAndRefusesThePadUntilLoaded) {
    // The deposit of 1234500 minor units is 12345.00. The pending withdrawal of 500 then moves
    // 5.00 from the balance to the frozen amount, leaving 12340.00.
    server::WalletStore::Bill frozen;
    frozen.amount = 1234500;
    wallet->store().addBill(me.userId, frozen);
    frozen.type = 1;
    frozen.status = 0;
    frozen.amount = 500;
    wallet->store().addBill(me.userId, frozen);
    wallet->store().setPaymentPassword(me.userId, "135790");

    // The delay holds the first answer back long enough for the loading state and its refusal text
    // to be checked.
    fault("/api/wallet/balance", 0, {}, 1, 300);  // slowed only
    WalletPageState state(WalletFacade(), ws);
    state.start();
    EXPECT_TRUE(state.loading());
    EXPECT_EQ(state.passwordPageRefusal(), "加载中，请稍候");
    ASSERT_TRUE(waitUntil([&] { return !state.loading(); }));
    EXPECT_EQ(state.balanceText(), "12340.00");
    EXPECT_EQ(state.frozenText(), "5.00");
    EXPECT_TRUE(state.hasFrozenBalance());
    EXPECT_TRUE(state.hasPaymentPassword());
    EXPECT_EQ(state.passwordMenuTitle(), "修改支付密码");
    EXPECT_EQ(state.passwordPageRefusal(), "");

    // Attached after the first load, so the count below covers only what the pushes cause.
    QSignalSpy changed(&state, &WalletPageState::changed);
    realtime->pushEvent(me.userId,
                        {{"type", "wallet_balance_updated"}, {"data", QVariantMap{{"newBalance", "12.345"}}}});
    // A push replaces the balance alone, and its amount goes through the same rounding: 12.345
    // shows as 12.35. The frozen amount and the password flag stay as loaded.
    ASSERT_TRUE(waitUntil([&] { return state.balanceText() == "12.35"; }));
    EXPECT_EQ(state.frozenText(), "5.00");
    EXPECT_TRUE(state.hasPaymentPassword());
    // Without newBalance, or another wallet event: nothing.
    realtime->pushEvent(me.userId, {{"type", "wallet_balance_updated"}, {"data", QVariantMap{}}});
    realtime->pushEvent(me.userId, {{"type", "wallet_red_packet_info"}, {"data", QVariantMap{{"newBalance", "1"}}}});
    realtime->pushEvent(me.userId, {{"type", "wallet_balance_updated"}, {"data", QVariantMap{{"newBalance", "x"}}}});
    // The unreadable "x" shows as 0.00 and was pushed last, so seeing it means the two events
    // before it were already handled. The count of 2 then covers 12.345 and "x" only.
    ASSERT_TRUE(waitUntil([&] { return state.balanceText() == "0.00"; }));
    EXPECT_EQ(changed.count(), 2);

    // A failed refresh keeps the amounts.
    fault("/api/wallet/balance", 500, "坏了");
    state.loadBalance();
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 3; }));
    EXPECT_EQ(state.balanceText(), "0.00");
    EXPECT_EQ(state.frozenText(), "5.00");
}

// The same server answering over TLS on loopback, its test CA trusted: the
// road a payment password takes to a real backend.
class WalletOverTlsTest : public WalletStatesTest {
protected:
    // Reads the certificates through the optional, so they must exist before the server's options
    // are asked for.
    server::ServerOptions serverOptions() const override {
        auto options = WalletStatesTest::serverOptions();
        options.tls = certs->serverConfiguration();
        return options;
    }
    void SetUp() override {
        QString error;
        // Generated and trusted before the base SetUp, because that is where the server starts and
        // the first client connects.
        certs = TestCertificates::generate(certDir.path(), &error);
        ASSERT_TRUE(certs) << error.toStdString();
        HttpSettings::instance().addCaCertificates({certs->ca});
        WalletStatesTest::SetUp();
        // Plain HTTP to loopback also accepts payment passwords, as the tests of the base fixture
        // show. Without this check a server that fell back to HTTP would go unnoticed.
        ASSERT_TRUE(ApiClient::instance().httpClient().baseUrl().startsWith(QStringLiteral("https://127.0.0.1:")));
    }
    void TearDown() override {
        WalletStatesTest::TearDown();
        // HttpSettings is a singleton; without the reset the test CA would stay trusted in the
        // tests that run afterwards.
        HttpSettings::instance().resetForTests();
    }

    QTemporaryDir certDir;
    std::optional<TestCertificates> certs;
};

// One pad, its keys pressed as the user would, against the server.
struct PadRun {
    PaymentPasswordPageState pad;
    QStringList toasts;
    int finished = 0;
    explicit PadRun(bool change) {
        pad.setHasPaymentPassword(change);
        // The lambdas keep this pointer. That holds because the pad is a QObject and cannot be
        // copied, so a PadRun cannot be copied either.
        QObject::connect(&pad, &PaymentPasswordPageState::toast, [this](const QString& t, bool) { toasts << t; });
        QObject::connect(&pad, &PaymentPasswordPageState::finished, [this] { ++finished; });
    }
    // There is no confirm key to press: the sixth digit completes an entry and moves the pad on by
    // itself.
    void type(const QString& digits) {
        for (const QChar c : digits) pad.pressDigit(QString(c));
    }
    // Returns at once if no request was started, so call it only after an entry that should send
    // one.
    bool settle() {
        return waitUntil([&] { return !pad.busy(); });
    }
};

TEST_F(WalletOverTlsTest, PadTransitionsInSetAndChangeMode) {
    // Starts before the first digit is typed, so the check at the end covers the output of both
    // modes.
    ConsoleCapture console;
    {
        PadRun set(false);
        EXPECT_EQ(set.pad.title(), "设置支付密码");
        set.type("111111");
        EXPECT_EQ(set.pad.title(), "确认支付密码");
        EXPECT_EQ(set.pad.digitCount(), 0);
        // A mismatch drops both entries and goes back to the first step; the comparison is made
        // locally, so no request is sent.
        set.type("222222");
        EXPECT_EQ(set.toasts, QStringList{"两次密码不一致，请重新设置"});
        EXPECT_EQ(set.pad.title(), "设置支付密码");
        EXPECT_EQ(requestsTo("/api/wallet/set-payment-password"), 0);
        // 1357 with two digits deleted leaves 13, and 5790 completes it to 135790. The next entry
        // confirms it.
        set.type("1357");
        set.pad.deleteDigit();
        set.pad.deleteDigit();
        set.type("5790");
        set.type("135790");
        ASSERT_TRUE(set.settle());
        EXPECT_EQ(set.toasts.last(), "支付密码设置成功");
        EXPECT_EQ(set.finished, 1);
        EXPECT_TRUE(wallet->store().verifyPaymentPassword(me.userId, "135790"));
    }
    {
        PadRun change(true);
        EXPECT_EQ(change.pad.title(), "输入旧密码");
        // In change mode the old password is checked by the server before a new one is asked for.
        // A wrong one keeps the pad on this step with its digits cleared.
        change.type("000000");
        ASSERT_TRUE(change.settle());
        EXPECT_EQ(change.toasts.last(), "支付密码错误");
        EXPECT_EQ(change.pad.title(), "输入旧密码");
        EXPECT_EQ(change.pad.digitCount(), 0);
        change.type("135790");
        ASSERT_TRUE(change.settle());
        EXPECT_EQ(change.pad.title(), "输入新密码");
        change.type("246802");
        EXPECT_EQ(change.pad.title(), "确认新密码");
        change.type("246803");
        EXPECT_EQ(change.toasts.last(), "两次密码不一致，请重新设置");
        EXPECT_EQ(change.pad.title(), "输入新密码");
        // The server refuses the new one: back to the new password, the
        // verified old one kept for the next try.
        fault("/api/wallet/set-payment-password", 400, "新密码过于简单");
        change.type("246802");
        change.type("246802");
        ASSERT_TRUE(change.settle());
        EXPECT_EQ(change.toasts.last(), "新密码过于简单");
        EXPECT_EQ(change.pad.title(), "输入新密码");
        // In change mode step 1 is the new password. Going back to step 0 would make the user
        // enter the old one again.
        EXPECT_EQ(change.pad.step(), 1);
        change.type("246802");
        change.type("246802");
        ASSERT_TRUE(change.settle());
        EXPECT_EQ(change.toasts.last(), "支付密码修改成功");
        EXPECT_EQ(lastBody("/api/wallet/set-payment-password").value("oldPassword").toString(), "135790");
        // One wrong and one right try make two. The retry after the refusal reuses the old
        // password already verified and does not ask the server again.
        EXPECT_EQ(requestsTo("/api/wallet/verify-payment-password"), 2);
    }
    // Covers the set password, the new one and the mistyped confirmation.
    for (const char* secret : {"135790", "246802", "246803"}) EXPECT_FALSE(console.contains(secret)) << secret;
}

TEST_F(WalletStatesTest, DigitsTypedWhileBusyStartNoSecondRequest) {
    wallet->store().setPaymentPassword(me.userId, "135790");
    // Slowed but not refused, so the pad is still busy while the extra digits arrive.
    fault("/api/wallet/verify-payment-password", 0, {}, 1, 400);
    PadRun change(true);
    change.type("135790");
    EXPECT_TRUE(change.pad.busy());
    change.type("999999");
    change.pad.submit();
    ASSERT_TRUE(change.settle());
    EXPECT_EQ(requestsTo("/api/wallet/verify-payment-password"), 1);
    // The digits typed while busy were dropped, not queued: six kept digits would have moved the
    // pad on to the confirmation step.
    EXPECT_EQ(change.pad.title(), "输入新密码");
}

// The keyboard types on the pad as its keys do; other keys are not taken.
TEST_F(WalletStatesTest, ThePadTakesTheKeyboardsDigitsAndBackspace) {
    PadRun set(false);
    // The return value tells whether the key was taken. Return is left alone because entries
    // complete on their sixth digit.
    EXPECT_TRUE(set.pad.pressKey(Qt::Key_1));
    EXPECT_TRUE(set.pad.pressKey(Qt::Key_9));
    EXPECT_TRUE(set.pad.pressKey(Qt::Key_Backspace));
    EXPECT_FALSE(set.pad.pressKey(Qt::Key_A));
    EXPECT_FALSE(set.pad.pressKey(Qt::Key_Return));
    EXPECT_EQ(set.pad.digitCount(), 1);
    // One digit, 1, is left after the backspace, so these five complete the entry.
    for (const int k : {Qt::Key_3, Qt::Key_5, Qt::Key_7, Qt::Key_9, Qt::Key_0}) set.pad.pressKey(k);
    EXPECT_EQ(set.pad.title(), "确认支付密码");  // "135790" taken as the first entry
    set.type("135790");
    ASSERT_TRUE(set.settle());
    EXPECT_EQ(set.toasts.last(), "支付密码设置成功");
    EXPECT_TRUE(wallet->store().verifyPaymentPassword(me.userId, "135790"));
}

// The sheet's row follows a password set on the pad, without a reload.
TEST_F(WalletStatesTest, TheMenuRowReadsChangeOnceAPasswordIsSet) {
    WalletPageState state(WalletFacade(), ws);
    state.start();
    ASSERT_TRUE(waitUntil([&] { return !state.loading(); }));
    // Read by name through Qt's property system, as a QML binding would do; a plain getter without
    // a declared property would give an empty text here.
    EXPECT_EQ(state.property("passwordMenuTitle").toString(), "设置支付密码");
    QSignalSpy changed(&state, &WalletPageState::changed);
    // Changes the flag locally and signals once, so views bound to the title update without a
    // balance request.
    state.paymentPasswordSet();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(state.property("passwordMenuTitle").toString(), "修改支付密码");
    EXPECT_TRUE(state.hasPaymentPassword());
}

TEST_F(WalletStatesTest, BillsPageEndsAtTheFirstShortPage) {
    struct Case {
        int bills;
        bool moreAfterFirst;
    } cases[] = {{20, true}, {19, false}};
    for (const Case& c : cases) {
        // The request counts below are per case, so the log starts empty for each user.
        server->control().clearReceived();
        const WsAccount user = makeAccount(QStringLiteral("bills%1").arg(c.bills));
        SecureStorage::instance().writeToken(user.token);
        ApiClient::instance().setToken(user.token, true);
        bills(user.userId, c.bills);
        BillsPageState state;
        state.start();
        ASSERT_TRUE(waitUntil(
            [&] { return !state.isLoading("all") && !state.isLoading("income") && !state.isLoading("expense"); }));
        EXPECT_EQ(state.items("all").size(), c.bills);
        // These bills are of type 0, which counts as income, so that list matches the full one and
        // the expense list stays empty.
        EXPECT_EQ(state.items("income").size(), c.bills);
        EXPECT_TRUE(state.items("expense").isEmpty());
        EXPECT_FALSE(state.hasMore("expense"));
        EXPECT_EQ(state.hasMore("all"), c.moreAfterFirst);
        // The second argument asks for the next page. With 19 bills it does nothing; with 20 it
        // fetches an empty page, which ends the list.
        state.loadPage("all", true);
        ASSERT_TRUE(waitUntil([&] { return !state.isLoading("all") && idle(); }));
        EXPECT_EQ(state.items("all").size(), c.bills);
        EXPECT_FALSE(state.hasMore("all"));
        const int asked = requestsTo("/api/wallet/transactions");
        // Three first pages, one for each list, plus the empty second page in the case of 20
        // bills.
        EXPECT_EQ(asked, c.moreAfterFirst ? 4 : 3);
        state.loadPage("all", true);
        EXPECT_EQ(requestsTo("/api/wallet/transactions"), asked);
        // A request would need time to reach the server, so the unchanged count right after the
        // call is not enough; that the list is not loading shows none was started.
        EXPECT_FALSE(state.isLoading("all"));
    }
}

TEST_F(WalletStatesTest, ARefreshDuringALoadMoreNeverAppendsTheOlderPage) {
    // Enough for a full second page, so an older answer appended by mistake would show as 40
    // entries.
    bills(me.userId, 45);
    BillsPageState state;
    state.loadPage("all");
    ASSERT_TRUE(waitUntil([&] { return !state.isLoading("all"); }));
    ASSERT_EQ(state.items("all").size(), 20);
    fault("/api/wallet/transactions", 0, {}, 1, 400);  // the load-more is slow
    state.loadPage("all", true);
    // The refresh may start only once the slow request has reached the server; otherwise the two
    // would not overlap as intended, and the single delay might fall on the refresh.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/wallet/transactions") == 2; }));
    bills(me.userId, 1);
    state.loadPage("all");
    // Waiting for the list alone could end before the slow answer returns. With idle() that answer
    // has arrived as well, and only then do the checks prove that it was discarded.
    ASSERT_TRUE(waitUntil([&] { return idle() && !state.isLoading("all"); }));
    EXPECT_EQ(state.items("all").size(), 20);
    EXPECT_EQ(state.page("all"), 0);
    EXPECT_TRUE(state.hasMore("all"));
    // The newest bill heads the refreshed list.
    EXPECT_EQ(state.items("all").first().toMap().value("id").toString(), "46");
}

TEST_F(WalletStatesTest, DialogStatesAndTheClaimAgainstTheServer) {
    struct Case {
        const char* name;
        // 0 stands for me and 1 for other, since the real ids exist only once the fixture has run.
        qint64 sender;
        int type;
        bool isMine;
        const char* kind;
        QString text;
    } cases[] = {
        {"own lucky packet", 0, 0, true, "waiting", "等待对方领取"},
        {"own targeted packet", 0, 3, true, "targeted", "指定给 other 的红包"},
        {"targeted at someone else", 1, 3, false, "restricted", "该红包仅指定用户可领取"},
        {"anyone's packet", 1, 1, false, "open", ""},
    };
    for (const Case& c : cases) {
        const qint64 sender = c.sender == 0 ? me.userId : other.userId;
        const QString id = packet(sender, c.type, c.type == 3 ? other.userId : 0);
        // The dialog also works without a shared RedPacketClaims object, hence the null pointer.
        RedPacketDialogState dialog(ws, nullptr);
        dialog.setRedPacketId(id);
        dialog.setIsMine(c.isMine);
        dialog.start();
        // Checked before the event loop runs again, so the answer to the info request cannot have
        // arrived yet.
        EXPECT_EQ(dialog.statusKind(), "loading") << c.name;
        EXPECT_EQ(dialog.senderName(), "...");
        ASSERT_TRUE(waitUntil([&] { return dialog.hasInfo(); })) << c.name;
        EXPECT_EQ(dialog.statusKind(), c.kind) << c.name;
        EXPECT_EQ(dialog.statusText(), c.text) << c.name;
        // The packets hold 1000 minor units in two shares, hence 0/2 and 10.00.
        EXPECT_EQ(dialog.summaryText(), "0/2 已领取，共 10.00 积分");
    }
    // The target opens a targeted packet.
    const QString targeted = packet(other.userId, 3, me.userId);
    RedPacketDialogState target(ws, nullptr);
    target.setRedPacketId(targeted);
    target.start();
    ASSERT_TRUE(waitUntil([&] { return target.hasInfo(); }));
    EXPECT_EQ(target.statusKind(), "open");

    // Read after the packets above were paid for, so the later difference is the claimed share
    // alone.
    const qint64 before = wallet->store().balanceOf(me.userId).balance;
    QStringList toasts;
    QObject::connect(&target, &RedPacketDialogState::toast, [&](const QString& t) { toasts << t; });
    target.claim();
    EXPECT_TRUE(target.claiming());
    // The claim answer and the updated list of claimers are separate things to wait for; the
    // dialog is complete only when both are in.
    ASSERT_TRUE(waitUntil([&] { return !target.claiming() && target.hasInfo() && target.claimers().size() == 1; }));
    EXPECT_EQ(target.statusKind(), "claimedNow");
    EXPECT_EQ(target.statusText(), "已领取");
    // The share is measured from the balance, so the test does not depend on how the packet is
    // divided.
    const qint64 share = wallet->store().balanceOf(me.userId).balance - before;
    EXPECT_GT(share, 0);
    EXPECT_EQ(target.amountText(), server::minorUnitsText(share) + " 积分");
    EXPECT_TRUE(toasts.isEmpty());

    // A refused claim toasts and gives the button back.
    const QString mine = packet(me.userId, 0);
    RedPacketDialogState own(ws, nullptr);
    own.setRedPacketId(mine);
    own.setIsMine(true);
    own.start();
    ASSERT_TRUE(waitUntil([&] { return own.hasInfo(); }));
    QStringList ownToasts;
    QObject::connect(&own, &RedPacketDialogState::toast, [&](const QString& t) { ownToasts << t; });
    own.claim();
    ASSERT_TRUE(waitUntil([&] { return !own.claiming(); }));
    EXPECT_EQ(ownToasts, QStringList{"不能领取自己发出的红包"});
    // After the refusal the dialog is back in the state it had before the claim.
    EXPECT_EQ(own.statusKind(), "waiting");
}

TEST_F(WalletStatesTest, DialogIgnoresOtherPacketsAndDefaultsItsReads) {
    RedPacketDialogState dialog(ws, nullptr);
    // The events are handed to onWalletEvent directly, which allows incomplete data that a real
    // packet would not have.
    dialog.setRedPacketId("rp_one");
    dialog.setIsMine(false);
    dialog.start();
    dialog.onWalletEvent(
        {{"type", "wallet_red_packet_info"}, {"data", QVariantMap{{"redPacketId", "rp_two"}, {"senderName", "x"}}}});
    // Info about another packet is dropped by its id, so the dialog still counts as having no
    // info.
    EXPECT_FALSE(dialog.hasInfo());
    dialog.onWalletEvent({{"type", "wallet_red_packet_info"}, {"data", QVariantMap{{"redPacketId", "rp_one"}}}});
    EXPECT_EQ(dialog.statusKind(), "empty");  // no remainingCount: none left, for the dialog
    EXPECT_EQ(dialog.statusText(), "红包已领完");
    EXPECT_EQ(dialog.summaryText(), "0/0 已领取，共 0 积分");
    EXPECT_EQ(dialog.greeting(), "恭喜发财，大吉大利");
    // Newer info for the same packet replaces the earlier state: with one share remaining, "empty"
    // turns back into "open".
    dialog.onWalletEvent({{"type", "wallet_red_packet_info"},
                          {"data", QVariantMap{{"redPacketId", "rp_one"},
                                               {"remainingCount", 1},
                                               {"count", 3},
                                               {"claimedBy", QVariantList{QVariantMap{{"amount", 2}}, "junk",
                                                                          QVariantMap{{"userName", "王"}}}}}}});
    EXPECT_EQ(dialog.statusKind(), "open");
    const QVariantList claimers = dialog.claimers();
    // Of the three entries only the two maps are kept; a missing name and a missing amount get
    // their own defaults.
    ASSERT_EQ(claimers.size(), 2);
    EXPECT_EQ(claimers[0].toMap().value("userName").toString(), "未知用户");
    EXPECT_EQ(claimers[0].toMap().value("amount").toString(), "2 积分");
    EXPECT_EQ(claimers[1].toMap().value("amount").toString(), "0 积分");
    // A claim answer for another packet, or one without an id while this
    // dialog claims nothing, changes nothing.
    dialog.onWalletEvent({{"type", "wallet_red_packet_claimed"},
                          {"success", true},
                          {"data", QVariantMap{{"redPacketId", "rp_two"}, {"amount", "9"}}}});
    dialog.onWalletEvent(
        {{"type", "wallet_red_packet_claimed"}, {"success", true}, {"data", QVariantMap{{"amount", "9"}}}});
    EXPECT_EQ(dialog.statusKind(), "open");
    // No amount was taken over from either answer, although both report success.
    EXPECT_EQ(dialog.amountText(), "");
}

TEST_F(WalletStatesTest, ClaimsAreSingleFlightPerPacketAndADroppedSocketKeepsTheSpinner) {
    const QString id = packet(other.userId, 1);
    // Declared before the dialogs that hold its address, so it is destroyed after them.
    RedPacketClaims claims(ws);
    RedPacketDialogState first(ws, &claims);
    first.setRedPacketId(id);
    first.start();
    ASSERT_TRUE(waitUntil([&] { return first.hasInfo(); }));
    // The server now leaves claims unanswered, which keeps the first one in flight for the rest of
    // the test.
    realtime->setIgnoredTypes({"wallet_claim_red_packet"});
    first.claim();
    first.claim();
    {
        // A second dialog of the same packet while the first one's claim waits.
        RedPacketDialogState second(ws, &claims);
        second.setRedPacketId(id);
        second.start();
        ASSERT_TRUE(waitUntil([&] { return second.hasInfo(); }));
        second.claim();
        // The second dialog is turned away by the shared claims object and must not show a
        // spinner, as no answer would be coming for it.
        EXPECT_FALSE(second.claiming());
    }
    // Gives a wrongly sent second frame time to reach the server before the frames are counted.
    settle();
    EXPECT_EQ(framesOfType("wallet_claim_red_packet"), 1);
    EXPECT_TRUE(first.claiming());
    realtime->dropUser(me.userId);
    settle();
    EXPECT_TRUE(first.claiming());      // no time-out: the spinner stays until closed
    EXPECT_FALSE(claims.inFlight(id));  // the lost claim no longer blocks a new one
}

}  // namespace
}  // namespace qv
