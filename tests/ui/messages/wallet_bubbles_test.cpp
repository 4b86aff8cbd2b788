// The card bubbles' texts from their content JSON, and the red-packet card's
// status: only its own packet's info counts, and any successful claim makes
// it ask again.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "im/ws/ws_client.h"
#include "ui/messages/wallet_bubbles.h"

namespace qv::ui {
namespace {

// The footer names a target only for type 3 with a non-empty target name; an empty one falls back
// to the ordinary wording. Text that is not JSON still gives a view: the sender is empty, which
// leaves two blanks in the footer, and the default greeting is used.
TEST(WalletBubbles, RedPacketFooterBySenderAndTarget) {
    struct Case {
        const char* content;
        bool isMe;
        const char16_t* footer;
        const char16_t* greeting;
    } cases[] = {
        {R"({"senderName":"甲","greeting":"大吉"})", false, u"来自 甲 的红包", u"大吉"},
        {R"({"senderName":"甲"})", true, u"你发出的红包", u"恭喜发财，大吉大利"},
        {R"({"senderName":"甲","type":3,"targetUserName":"乙"})", false, u"甲 给 乙 的指定红包", u"恭喜发财，大吉大利"},
        {R"({"senderName":"甲","type":3,"targetUserName":"乙"})", true, u"你给 乙 的指定红包", u"恭喜发财，大吉大利"},
        {R"({"senderName":"甲","type":3,"targetUserName":""})", false, u"来自 甲 的红包", u"恭喜发财，大吉大利"},
        {"not json", false, u"来自  的红包", u"恭喜发财，大吉大利"},
    };
    for (const Case& c : cases) {
        const QVariantMap v = WalletBubbleRules::redPacketView(QString::fromUtf8(c.content), c.isMe);
        EXPECT_EQ(v.value("footer").toString(), QString::fromUtf16(c.footer)) << c.content;
        EXPECT_EQ(v.value("greeting").toString(), QString::fromUtf16(c.greeting)) << c.content;
    }
}

// Runs through the defaults and fallbacks of the transfer, notice and card texts, where a missing
// field and an empty one can give different results.
TEST(WalletBubbles, TransferNoticeAndCardTexts) {
    EXPECT_EQ(WalletBubbleRules::transferView("{}", false).value("amountLine").toString(), "0 积分");
    // For the sender's own transfer the receiver's name is appended even when empty, so the footer
    // ends in a blank.
    EXPECT_EQ(WalletBubbleRules::transferView(R"({"receiverName":""})", true).value("footer").toString(), "转账给 ");
    EXPECT_EQ(
        WalletBubbleRules::transferView(R"({"senderName":"甲","receiverName":"乙"})", false).value("footer").toString(),
        "甲 转账给 乙");
    // Without a receiver's name the footer only says whom the transfer came from.
    EXPECT_EQ(WalletBubbleRules::transferView(R"({"senderName":"甲"})", false).value("footer").toString(), "来自 甲");

    const QVariantMap receive =
        WalletBubbleRules::noticeView(R"({"notifType":"transfer_receive","amount":5})", "10:20");
    // The sign comes from the notice type: plus for a received transfer, minus for a withdrawal.
    // The amount may be a number or a string.
    EXPECT_EQ(receive.value("amountLine").toString(), "+5");
    // A notice that opens no detail shows the time it was given; one that does shows the detail
    // prompt instead.
    EXPECT_EQ(receive.value("footer").toString(), "10:20");
    EXPECT_FALSE(receive.value("opensDetail").toBool());
    EXPECT_EQ(receive.value("title").toString(), "支付通知");
    const QVariantMap withdraw =
        WalletBubbleRules::noticeView(R"({"notifType":"withdraw","amount":"2.5","title":"提现"})", "x");
    EXPECT_EQ(withdraw.value("amountLine").toString(), "-2.5");
    EXPECT_EQ(withdraw.value("footer").toString(), "查看详情 >");
    EXPECT_TRUE(withdraw.value("opensDetail").toBool());
    // The view carries its parsed notice along, and the transaction for the detail page is made
    // from that map.
    const QVariantMap opened = WalletBubbles::noticeTransaction(withdraw.value("notice").toMap());
    EXPECT_EQ(opened.value("type").toInt(), 1);
    EXPECT_EQ(opened.value("status").toInt(), 1);
    // An empty amount gives an empty line, without a sign or a unit.
    EXPECT_EQ(WalletBubbleRules::noticeView(R"({"notifType":"other","amount":""})", "t").value("amountLine").toString(),
              "");

    EXPECT_EQ(WalletBubbleRules::cardView("{}").value("name").toString(), "未知");
    // Only a missing name becomes the default; an empty one stays empty.
    EXPECT_EQ(WalletBubbleRules::cardView(R"({"name":""})").value("name").toString(), "");
    EXPECT_EQ(
        WalletBubbleRules::cardView(R"({"name":"a","title":"经理","company":"某司"})").value("subtitle").toString(),
        "经理 · 某司");
    // The separator appears only between two present parts, so a company alone stands without it.
    EXPECT_EQ(WalletBubbleRules::cardView(R"({"company":"某司"})").value("subtitle").toString(), "某司");
    const QVariantMap group = WalletBubbleRules::cardView(R"({"isGroup":true})");
    EXPECT_EQ(group.value("footer").toString(), "群聊名片");
    EXPECT_TRUE(group.value("isGroup").toBool());
    EXPECT_EQ(WalletBubbleRules::cardView(R"({"avatarUrl":"","userAvatarUrl":"https://a/b.png"})")
                  .value("avatarUrl")
                  .toString(),
              "https://a/b.png");
}

// Feeds wallet events straight to the card and checks its label, its finished state and how often
// it signals a change.
TEST(WalletBubbles, RedPacketCardFollowsOnlyItsOwnPacket) {
    WsClient ws(nullptr);
    RedPacketCardState none(&ws, nullptr);
    // Content without a packet id leaves the id empty.
    none.start(R"({"greeting":"x"})");
    EXPECT_EQ(none.redPacketId(), "");

    RedPacketCardState card(&ws, nullptr);
    card.start(R"({"redPacketId":"rp1"})");
    EXPECT_EQ(card.redPacketId(), "rp1");
    QSignalSpy changed(&card, &RedPacketCardState::changed);
    // Stamps every report with the id the card was started with, so the cases below are all meant
    // for it.
    const auto info = [](QVariantMap data) {
        data.insert("redPacketId", "rp1");
        return QVariantMap{{"type", "wallet_red_packet_info"}, {"data", data}};
    };
    // A claim outranks expiry: the first case has both and must read as claimed.
    struct Case {
        QVariantMap data;
        bool finished;
        const char16_t* label;
    } cases[] = {
        {{{"hasClaimed", true}, {"expired", true}}, true, u"已领取"},
        {{{"expired", true}}, true, u"已过期"},
        {{{"remainingCount", 0}}, true, u"已领完"},
        {{}, false, u""},  // no remainingCount counts as one left
        {{{"remainingCount", 2}}, false, u""},
    };
    // The card is reused, so each case starts from the state the last one left. The labels go
    // claimed, expired, all taken, then empty; the fifth case leaves both the label and the
    // finished state as the fourth had them.
    for (const Case& c : cases) {
        card.onWalletEvent(info(c.data));
        EXPECT_EQ(card.finished(), c.finished);
        EXPECT_EQ(card.statusLabel(), QString::fromUtf16(c.label));
    }
    EXPECT_EQ(changed.count(), 4);  // the last two cases change nothing
    // The card is unfinished at this point, so accepting the claim of rp2 would show at once. The
    // next event has no data, hence no id to match, and must be ignored too.
    card.onWalletEvent(
        {{"type", "wallet_red_packet_info"}, {"data", QVariantMap{{"redPacketId", "rp2"}, {"hasClaimed", true}}}});
    card.onWalletEvent({{"type", "wallet_red_packet_info"}});
    EXPECT_FALSE(card.finished());
    EXPECT_EQ(changed.count(), 4);
}

}  // namespace
}  // namespace qv::ui
