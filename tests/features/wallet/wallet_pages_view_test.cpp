// The wallet's views offscreen with the toast overlay, against the local
// server on loopback and on the manual clock: the password pad typed with
// the mouse and its notice's lifetime, and copying on the detail page.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

#include "core/net/api_client.h"
#include "im/ws/ws_test_support.h"
#include "support/qml_host_fixture.h"
#include "support/qstring_printer.h"
#include "ui/kit/app_toast.h"
#include "ui/messages/clipboard_text.h"
#include "wallet_routes.h"

namespace qv {
namespace {

using namespace qv::test;

class WalletPagesViewTest : public WsFixture {
protected:
    void SetUp() override {
        WsFixture::SetUp();
        wallet = std::make_unique<server::WalletHub>(server->server(), *realtime);
        me = makeAccount(QStringLiteral("me"));
        ApiClient::instance().setBaseUrl(server->server().apiBaseUrl());
        ApiClient::instance().clearToken();
        ASSERT_TRUE(waitAuthenticated(signIn(me)));
        ApiClient::instance().setToken(me.token, true);
        platformWriter = ui::clipboardTextWriter();
    }
    void TearDown() override {
        ui::clipboardTextWriter() = platformWriter;
        engine.reset();
        ApiClient::instance().clearToken();
        WsFixture::TearDown();
        wallet.reset();
    }
    // A window of the given page over the toast overlay.
    void show(const char* page) {
        const QByteArray text = QByteArray(R"(
            import QtQuick
            import Quorvane.Kit
            import Quorvane.Wallet
            Window {
                width: 420; height: 760; visible: true
                )") + page + R"(
                ToastView { anchors.fill: parent }
            })";
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->loadData(text);
        ASSERT_FALSE(engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    QQuickItem* item(const QString& name) const {
        const auto all = findVisible(window->contentItem(), name);
        return all.isEmpty() ? nullptr : all.first();
    }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("(missing)");
    }
    void click(const QString& name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    void press(const QString& digits) {
        for (const QChar d : digits) click(QStringLiteral("payKey") + d);
    }
    static const ui::AppToast& toast() { return ui::AppToast::instance(); }

    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    std::unique_ptr<server::WalletHub> wallet;
    WsAccount me;
    ui::ClipboardTextWriter platformWriter;
};

TEST_F(WalletPagesViewTest, TheSetPasswordNoticeShowsForTwoSecondsOfTheAppClock) {
    show("PaymentPasswordPage { anchors.fill: parent; hasPaymentPassword: false }");
    press("135790");
    EXPECT_EQ(text("walletPageTitle"), "确认支付密码");
    press("135790");
    ASSERT_TRUE(waitUntil([&] { return toast().showing(); }));
    EXPECT_EQ(toast().message(), "支付密码设置成功");
    EXPECT_TRUE(wallet->store().verifyPaymentPassword(me.userId, "135790"));

    clock.advance(1999);
    EXPECT_TRUE(toast().showing());
    clock.advance(1);
    EXPECT_FALSE(toast().showing());
    EXPECT_EQ(item("appToast"), nullptr);
}

// A pushed page is made at no width and sized when it is put on screen. A
// tap that comes right after, before any frame has laid the page out
// again, must still land on the key under it: the pad is typed with its
// first key sent at once, with no event processed in between.
TEST_F(WalletPagesViewTest, AKeyTappedRightAfterThePadIsSizedIsThatKey) {
    show(R"(PaymentPasswordPage { width: 0; height: parent.height; hasPaymentPassword: false })");
    ASSERT_FALSE(HasFailure());
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    ASSERT_TRUE(drawn.wait());
    QQuickItem* pad = item(QStringLiteral("paymentPasswordPage"));
    ASSERT_NE(pad, nullptr);

    pad->setWidth(window->width());
    QQuickItem* one = item(QStringLiteral("payKey1"));
    ASSERT_NE(one, nullptr);
    const QPointF centre = one->mapToScene(QPointF(one->width() / 2, one->height() / 2));
    const QPointF global = window->mapToGlobal(centre);
    QMouseEvent down(QEvent::MouseButtonPress, centre, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, centre, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &up);

    press("35790");
    EXPECT_EQ(text("walletPageTitle"), "确认支付密码");
    press("135790");
    ASSERT_TRUE(waitUntil([&] { return toast().showing(); }));
    EXPECT_EQ(toast().message(), "支付密码设置成功");
    EXPECT_TRUE(wallet->store().verifyPaymentPassword(me.userId, "135790"));
}

TEST_F(WalletPagesViewTest, CopyingRetriesOnceAndOwnsUpToAFailure) {
    ConsoleCapture console;
    show(R"(TransactionDetailPage {
                anchors.fill: parent
                transaction: ({type: 0, status: 1, amount: "5", txHash: "0xabc123", address: "TQv9wallet"})
            })");
    struct Case {
        int refusals;
        const char* notice;
        bool failureLine;
    };
    const Case cases[] = {{1, "交易 Hash 已复制", false}, {2, "复制失败", true}};
    for (const Case& c : cases) {
        int attempts = 0;
        QString clipboard;
        ui::clipboardTextWriter() = [&](const QString& text) {
            if (++attempts <= c.refusals) return false;
            clipboard = text;
            return true;
        };
        console.lines.clear();
        click(QStringLiteral("copy_交易 Hash"));
        // The second try waits 120 ms of the app clock.
        QCoreApplication::processEvents();
        EXPECT_EQ(attempts, 1) << c.refusals;
        clock.advance(119);
        EXPECT_EQ(attempts, 1) << c.refusals;
        clock.advance(1);
        ASSERT_TRUE(waitUntil([&] { return toast().showing() && toast().message() == c.notice; }))
            << c.refusals << " " << attempts << " " << toast().message().toStdString();
        EXPECT_EQ(attempts, 2) << c.refusals;
        EXPECT_EQ(clipboard, c.refusals < 2 ? "0xabc123" : "") << c.refusals;
        EXPECT_EQ(console.contains("[Clipboard] copy failed"), c.failureLine) << c.refusals;
        clock.advance(2000);
    }
}

// The next page of bills arrives while the user is at the end of the
// list: the rows he had stay where they were and the new ones come after
// them.
TEST_F(WalletPagesViewTest, APageOfBillsArrivingAtTheEndKeepsTheListWhereItWas) {
    for (int i = 0; i < 45; ++i) {
        server::WalletStore::Bill bill;
        bill.amount = 100 + i;
        ASSERT_TRUE(wallet->store().addBill(me.userId, bill));
    }
    show("BillsPage { anchors.fill: parent }");
    QQuickItem* list = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (list = item(QStringLiteral("billsList_all"))) && list->property("count").toInt() == 20; }));

    const qreal end = list->property("contentHeight").toReal() - list->height();
    ASSERT_GT(end, 0);
    list->setProperty("contentY", end);
    QQuickItem* lastShown = item(QStringLiteral("billRow19"));
    ASSERT_NE(lastShown, nullptr);
    QMetaObject::invokeMethod(list, "movementEnded");
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() == 40; }));
    EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), end);
    EXPECT_EQ(item(QStringLiteral("billRow19")), lastShown) << "the shown rows were made again";
}

}  // namespace
}  // namespace qv
