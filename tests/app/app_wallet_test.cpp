#include <gtest/gtest.h>

#include "app_fixture.h"
#include "server_control.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// The wallet through the built client: demo1 opens it from the Me tab,
// sets a payment password, reads a bill's detail; a red packet demo2 sent
// into their chat is opened and claimed by demo1, demo2 hears of it, and
// both wallets show the share; the points page opens from the Me tab.
class AppWalletTest : public test::AppTwoClientsTest {
protected:
    void grab(Client& c, const QString& name) {
        EXPECT_EQ(c.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/") + name + QStringLiteral(".png")),
                  QStringLiteral("grabbed"));
    }
    static bool says(Client& c, const QString& item, const QString& text) {
        return c.waitForAnswer(QStringLiteral("prop ") + item + QStringLiteral(" text"),
                               QStringLiteral("value ") + text);
    }
    // The wallet page from the Me tab, its balance read.
    static void openWallet(Client& c, const QString& balance) {
        ASSERT_EQ(c.ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
        ASSERT_TRUE(c.waitFor(QStringLiteral("meWalletRow")));
        ASSERT_EQ(c.ask(QStringLiteral("click meWalletRow")), QStringLiteral("clicked"));
        ASSERT_TRUE(c.waitFor(QStringLiteral("walletPage")));
        ASSERT_TRUE(says(c, QStringLiteral("walletBalanceText"), balance));
    }
    // The pad's keys take taps only once the page is in place: before it
    // has its width they are of no size, and a tap meant for "1" must not
    // land on another key; a route takes no input while it slides in.
    static void press(Client& c, const QString& digits) {
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop payKey1 enabled"), QStringLiteral("value true")));
        for (const QChar d : digits) {
            ASSERT_EQ(c.ask(QStringLiteral("click payKey") + d), QStringLiteral("clicked"));
        }
    }
};

TEST_F(AppWalletTest, Demo1UsesTheWalletAndClaimsDemo2sRedPacket) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    server::WalletStore& store = server.wallet->store();

    // A withdrawal under review: its points are frozen.
    server::WalletStore::Bill withdrawal;
    withdrawal.type = 1;
    withdrawal.status = 0;
    withdrawal.amount = 500;
    withdrawal.txHash = QStringLiteral("0xabc123");
    withdrawal.address = QStringLiteral("TQv9wallet");
    ASSERT_TRUE(store.addBill(server.demo1, withdrawal));
    // demo2 has more bills than a page holds: 20 transfers in, the deposit
    // that seeded the wallet and (later) the red packet.
    for (int i = 0; i < 20; ++i) {
        server::WalletStore::Bill transfer;
        transfer.type = 2;
        transfer.status = 1;
        transfer.amount = 100 + i;
        ASSERT_TRUE(store.addBill(server.demo2, transfer));
    }

    // The balance with the frozen line, masked and shown again.
    openWallet(*one, QStringLiteral("995.00"));
    EXPECT_TRUE(says(*one, QStringLiteral("walletAssetsAmount"), QStringLiteral("995.00")));
    EXPECT_TRUE(says(*one, QStringLiteral("walletFrozenText"), QStringLiteral("冻结中: 5.00 积分（审核中）")));
    grab(*one, QStringLiteral("app_wallet_loaded_frozen_1200x800"));
    ASSERT_EQ(one->ask(QStringLiteral("click walletEyeButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(says(*one, QStringLiteral("walletBalanceText"), QStringLiteral("****")));
    EXPECT_TRUE(says(*one, QStringLiteral("walletAssetsAmount"), QStringLiteral("****")));
    EXPECT_TRUE(says(*one, QStringLiteral("walletFrozenText"), QStringLiteral("****")));
    grab(*one, QStringLiteral("app_wallet_masked_1200x800"));
    ASSERT_EQ(one->ask(QStringLiteral("click walletEyeButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(says(*one, QStringLiteral("walletBalanceText"), QStringLiteral("995.00")));

    // A payment password from the gear, typed twice on the pad.
    ASSERT_EQ(one->ask(QStringLiteral("click walletGearButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(one->waitFor(QStringLiteral("paymentPasswordPage")));
    EXPECT_TRUE(says(*one, QStringLiteral("paymentPasswordPage/walletPageTitle"), QStringLiteral("设置支付密码")));
    press(*one, QStringLiteral("135790"));
    EXPECT_TRUE(says(*one, QStringLiteral("paymentPasswordPage/walletPageTitle"), QStringLiteral("确认支付密码")));
    // The second time on the keyboard's digits.
    for (const QChar d : QStringLiteral("135790")) {
        ASSERT_EQ(one->ask(QStringLiteral("key paymentPasswordPage ") + d), QStringLiteral("pressed"));
    }
    EXPECT_TRUE(test::toastSays(*one, QStringLiteral("支付密码设置成功")))
        << one->ask(QStringLiteral("prop appToastText text")).toStdString() << " | "
        << one->ask(QStringLiteral("prop paymentPasswordPage/walletPageTitle text")).toStdString() << " | "
        << server.http.control().receivedFor(QStringLiteral("/appserver/api/wallet/set-payment-password")).size();
    EXPECT_TRUE(test::waitUntil([&] { return one->ask(QStringLiteral("find paymentPasswordPage")) == u"missing"; }));
    EXPECT_TRUE(store.verifyPaymentPassword(server.demo1, QStringLiteral("135790")));
    // The 更多 sheet now offers to change it, on the page as it was.
    ASSERT_EQ(one->ask(QStringLiteral("click walletMoreButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("prop walletMenuPassword visible"), QStringLiteral("value true")));
    EXPECT_EQ(one->value(QStringLiteral("prop walletMenuPassword label")), QStringLiteral("修改支付密码"));
    ASSERT_EQ(one->ask(QStringLiteral("click walletMenuCancel")), QStringLiteral("clicked"));

    // The bills, newest first, and the withdrawal's detail.
    // Clicked once the page has faded in.
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("click walletBillsButton"), QStringLiteral("clicked")));
    ASSERT_TRUE(one->waitFor(QStringLiteral("billsPage")));
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("prop billsList_all count"), QStringLiteral("value 2")));
    EXPECT_TRUE(says(*one, QStringLiteral("billRow0/billAmount"), QStringLiteral("-5.00")));
    EXPECT_TRUE(says(*one, QStringLiteral("billRow0/billChipText"), QStringLiteral("审核中")));
    EXPECT_TRUE(says(*one, QStringLiteral("billRow1/billAmount"), QStringLiteral("+1000.00")));
    grab(*one, QStringLiteral("app_wallet_bills_1200x800"));
    ASSERT_EQ(one->ask(QStringLiteral("clickrow billsList_all 0")), QStringLiteral("clicked"));
    ASSERT_TRUE(one->waitFor(QStringLiteral("transactionDetailPage")));
    EXPECT_TRUE(says(*one, QStringLiteral("detailAmount"), QStringLiteral("5.00 积分")));
    EXPECT_TRUE(says(*one, QStringLiteral("detailStatus"), QStringLiteral("◷ 审核中")));
    EXPECT_TRUE(
        says(*one, QStringLiteral("detailNote"), QStringLiteral("提现申请已提交，正在等待管理员审核。请耐心等待。")));
    EXPECT_TRUE(one->waitFor(QStringLiteral("detailExplorerButton")));
    grab(*one, QStringLiteral("app_wallet_transaction_detail_1200x800"));

    // demo2's red packet in their chat: demo1 opens it and claims it.
    const auto sent = server.wallet->sendRedPacket({server.demo2, d12, 1, 888, 1, 0, QStringLiteral("新年快乐")});
    ASSERT_TRUE(sent.has_value());
    ASSERT_EQ(one->ask(QStringLiteral("click railTab0")), QStringLiteral("clicked"));
    test::openChat(*one, d12);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(one->waitFor(QStringLiteral("redPacketBubble")));
    EXPECT_TRUE(says(*one, QStringLiteral("redPacketGreeting"), QStringLiteral("新年快乐")));
    ASSERT_EQ(one->ask(QStringLiteral("clickrow messageList 0 left redPacketBubble")), QStringLiteral("clicked"));
    ASSERT_TRUE(one->waitFor(QStringLiteral("redPacketOpenButton")))
        << one->ask(QStringLiteral("find redPacketDialog")).toStdString() << " "
        << one->process.readAllStandardError().toStdString();
    EXPECT_TRUE(says(*one, QStringLiteral("redPacketSummary"), QStringLiteral("0/1 已领取，共 8.88 积分")));
    ASSERT_EQ(one->ask(QStringLiteral("click redPacketOpenButton")), QStringLiteral("clicked"));
    // demo2 hears of it while its notice is up.
    const QString demo1Name = server.http.accounts().findUser(QStringLiteral("demo1"))->displayName;
    EXPECT_TRUE(test::toastSays(*two, demo1Name + QStringLiteral(" 领取了你的红包(8.88 积分)")));
    EXPECT_TRUE(says(*one, QStringLiteral("redPacketAmountText"), QStringLiteral("8.88 积分")));
    EXPECT_TRUE(says(*one, QStringLiteral("redPacketStatusText"), QStringLiteral("已领取")));
    grab(*one, QStringLiteral("app_red_packet_claimed_1200x800"));
    ASSERT_EQ(one->ask(QStringLiteral("click redPacketClose")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] { return one->ask(QStringLiteral("find redPacketDialog")) == u"missing"; }));
    // The card itself now says it was claimed.
    EXPECT_TRUE(one->waitForAnswer(QStringLiteral("prop redPacketFooter text"),
                                   QStringLiteral("value 来自 ") +
                                       server.http.accounts().userById(server.demo2)->displayName +
                                       QStringLiteral(" 的红包 · 已领取")));

    // Both wallets and bills show the share.
    EXPECT_EQ(store.balanceOf(server.demo1).balance, 100000 - 500 + 888);
    EXPECT_EQ(store.balanceOf(server.demo2).balance, 100000 - 888);
    openWallet(*one, QStringLiteral("1003.88"));
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("click walletBillsButton"), QStringLiteral("clicked")));
    ASSERT_TRUE(one->waitForAnswer(QStringLiteral("prop billsList_all count"), QStringLiteral("value 3")));
    EXPECT_TRUE(says(*one, QStringLiteral("billRow0/billLabel"), QStringLiteral("红包领取")));
    EXPECT_TRUE(says(*one, QStringLiteral("billRow0/billAmount"), QStringLiteral("+8.88")));
    openWallet(*two, QStringLiteral("991.12"));
    ASSERT_TRUE(two->waitForAnswer(QStringLiteral("click walletBillsButton"), QStringLiteral("clicked")));
    ASSERT_TRUE(two->waitForAnswer(QStringLiteral("prop billsList_all count"), QStringLiteral("value 20")));
    EXPECT_TRUE(says(*two, QStringLiteral("billRow0/billLabel"), QStringLiteral("红包发出")));
    EXPECT_TRUE(says(*two, QStringLiteral("billRow0/billAmount"), QStringLiteral("-8.88")));
    // Scrolled to its end with the touchpad, the list asks for the rest
    // once it comes to rest there.
    EXPECT_TRUE(two->ask(QStringLiteral("wheel billsList_all 2000")).startsWith(u"wheeled "));
    EXPECT_TRUE(two->waitForAnswer(QStringLiteral("prop billsList_all count"), QStringLiteral("value 22")));

    // The points page from the Me tab; redeeming answers out of stock.
    ASSERT_EQ(one->ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
    ASSERT_EQ(one->ask(QStringLiteral("click mePointsRow")), QStringLiteral("clicked"));
    ASSERT_TRUE(one->waitFor(QStringLiteral("pointsRedemptionPage")));
    EXPECT_TRUE(says(*one, QStringLiteral("pointsGoodsHeading"), QStringLiteral("兑换商品(5)")));
    ASSERT_EQ(one->ask(QStringLiteral("click pointsRedeem0")), QStringLiteral("clicked"));
    EXPECT_TRUE(one->waitFor(QStringLiteral("pointsOutOfStock")));
    grab(*one, QStringLiteral("app_points_page_1200x800"));
}

}  // namespace
}  // namespace qv
