// The wallet's readers of outside data and its texts: balances, bill pages,
// amounts rounded on their own digits, bill rows, transaction details and
// the explorer link built from a notice's hash.

#include <gtest/gtest.h>

#include <QDateTime>

#include "features/wallet/wallet_records.h"

namespace qv {
namespace {

// Feeds literal maps and strings to the wallet's conversion functions and compares the
// display-ready values that come back; no server or event loop takes part. Outside data arrives
// loosely typed, so the tables mix numbers, texts, booleans, missing keys and wrong container
// types, and pin the fallback for each of these. The readers and the text builders share key
// names: a map built by transactionFromNotice goes straight into transactionDetailTexts, so type,
// status, amount and createdAt must keep the same meaning in both. Dates are built from local time
// and expected back as local time, which keeps the results independent of the machine's time zone.
TEST(WalletRecords, BalanceReaderTable) {
    struct Case {
        const char* name;
        QVariantMap result;
        QString balance, frozen;
        bool hasPassword;
    } cases[] = {
        {"number 12.5", {{"data", QVariantMap{{"balance", 12.5}, {"frozenBalance", "3"}}}}, "12.5", "3", false},
        {"text true", {{"data", QVariantMap{{"hasPaymentPassword", "true"}}}}, "0", "0", true},
        {"boolean true", {{"data", QVariantMap{{"hasPaymentPassword", true}}}}, "0", "0", true},
        {"one is not true", {{"data", QVariantMap{{"hasPaymentPassword", 1}}}}, "0", "0", false},
        {"text 1 is not true", {{"data", QVariantMap{{"hasPaymentPassword", "1"}}}}, "0", "0", false},
        {"data missing", {}, "0", "0", false},
        {"data not a map", {{"data", QVariantList{1, 2}}}, "0", "0", false},
    };
    // The case name is streamed into each check because a failure inside the loop would otherwise
    // not show which row caused it.
    for (const Case& c : cases) {
        const WalletBalance b = WalletBalance::fromResult(c.result);
        EXPECT_EQ(b.balance, c.balance) << c.name;
        EXPECT_EQ(b.frozenBalance, c.frozen) << c.name;
        EXPECT_EQ(b.hasPaymentPassword, c.hasPassword) << c.name;
    }
}

TEST(WalletRecords, TransactionPageKeepsOnlyMapsAndCountsThemForMore) {
    // Twenty entries make a full page, and a full page is the only sign that more may follow. The
    // count is taken after entries that are not maps are dropped, so 20 received with one bad
    // entry gives 19 and hasMore false.
    QVariantList twenty;
    for (int i = 0; i < 20; ++i) twenty.append(QVariantMap{{"id", i}});
    QVariantList oneBad = twenty;
    oneBad[7] = QStringLiteral("not a map");
    const WalletTransactionPage bad = WalletTransactionPage::fromResult({{"data", QVariantMap{{"items", oneBad}}}}, 3);
    EXPECT_EQ(bad.items.size(), 19);
    EXPECT_FALSE(bad.hasMore);
    EXPECT_EQ(bad.page, 3);
    // Entry 7 was the bad one, so the entry with id 8 moves up into index 7; no empty placeholder
    // is left behind.
    EXPECT_EQ(bad.items[7].value("id").toInt(), 8);
    const WalletTransactionPage full =
        WalletTransactionPage::fromResult({{"data", QVariantMap{{"items", twenty}, {"hasMore", false}}}}, 0);
    EXPECT_EQ(full.items.size(), 20);
    EXPECT_TRUE(full.hasMore);  // the server's own hasMore is not read
    // A text where the list should be reads as an empty page, not as a list holding one text.
    EXPECT_TRUE(WalletTransactionPage::fromResult({{"data", QVariantMap{{"items", "x"}}}}, 0).items.isEmpty());
}

TEST(WalletRecords, FormatAmountRoundsHalfUpOnTheDigitsThemselves) {
    const QList<QPair<QString, QString>> cases{
        {"1200", "1200.00"},
        {"12.345", "12.35"},
        {"1.005", "1.01"},  // a double holds 1.00499999...
        {"2.675", "2.68"},  // and 2.67499999...
        {"123456789012345678.905", "123456789012345678.91"},
        {"3.456", "3.46"},
        {"9.995", "10.00"},
        {"999.999", "1000.00"},
        {"0", "0.00"},
        {"  7.1 ", "7.10"},
        {".5", "0.50"},
        {"-2.345", "-2.35"},
        {"-0.001", "0.00"},
        {"abc", "0.00"},
        {"", "0.00"},
        {"1e3", "0.00"},
        {"1.2.3", "0.00"},
    };
    // Rounding works on the size of the number and the sign is put back afterwards: -2.345 becomes
    // -2.35, while -0.001 rounds to zero and loses its sign. A carry may lengthen the whole part,
    // as 999.999 to 1000.00. Text that is not a plain decimal, such as 1e3 or 1.2.3, gives 0.00.
    for (const auto& [in, out] : cases) EXPECT_EQ(formatAmount(in), out) << in.toStdString();
    EXPECT_TRUE(isPositiveAmount("5.00"));
    EXPECT_FALSE(isPositiveAmount("0.00"));
    EXPECT_FALSE(isPositiveAmount("-1"));
    // Unreadable text counts as not positive, the same answer as zero or a negative amount.
    EXPECT_FALSE(isPositiveAmount("x"));
}

TEST(WalletRecords, TransactionSignByNoticeKind) {
    for (const char* plus : {"deposit", "transfer_receive", "red_packet_receive"})
        EXPECT_EQ(walletTransactionSign(plus), "+");
    for (const char* minus : {"withdraw", "transfer_send", "red_packet_send"})
        EXPECT_EQ(walletTransactionSign(minus), "-");
    // An unknown kind gets no sign at all here, unlike billRowTexts below, which gives an unknown
    // type a minus.
    EXPECT_EQ(walletTransactionSign("refund"), "");
    EXPECT_EQ(walletTransactionSign(""), "");
}

TEST(WalletRecords, DetailStatusAndNoteTable) {
    struct Case {
        int type;
        QVariant status;
        QString reason;
        QString word;
        QString note;
    } cases[] = {
        {0, 0, {}, "处理中", "链上交易确认中，预计几分钟内到账。请耐心等待。"},
        {1, 0, {}, "审核中", "提现申请已提交，正在等待管理员审核。请耐心等待。"},
        {0, 1, {}, "已到账", "充值已成功到账。"},
        {1, 1, {}, "已完成", "提现审核已通过，资产已转出。"},
        {0, 2, {}, "失败", "充值交易失败，资产将原路退回。"},
        {1, 2, "地址无效", "失败", "提现申请已被驳回，资金已退回到钱包余额。\n驳回原因: 地址无效"},
        {1, 2, {}, "失败", "提现申请已被驳回，资金已退回到钱包余额。"},
        {1, 7, {}, "未知", "交易状态未知。"},
        {0, QVariant(), {}, "已到账", "充值已成功到账。"},  // missing status counts as 1
    };
    for (const Case& c : cases) {
        // The rejectReason key is present in every row, often as an empty text. The note must
        // therefore look at the content, or it would end in a reason line with nothing after it.
        QVariantMap t{{"type", c.type}, {"amount", "5"}, {"rejectReason", c.reason}};
        // An invalid QVariant in the table means the key is left out altogether, which is how the
        // last row reaches the default status.
        if (c.status.isValid()) t.insert("status", c.status);
        const TransactionDetailTexts d = transactionDetailTexts(t);
        EXPECT_EQ(d.statusWord, c.word) << c.type << " " << c.status.toInt();
        EXPECT_EQ(d.note, c.note) << c.type << " " << c.status.toInt();
        EXPECT_EQ(d.title, c.type == 0 ? "充值详情" : "提现详情");
        EXPECT_EQ(d.amountText, "5 积分");
    }
    // A missing time shows as a dash, not as the start of the epoch.
    EXPECT_EQ(transactionDetailTexts({}).createdText, "—");
    // QDateTime without a zone argument means local time, so the seconds differ between machines
    // but the formatted text does not.
    const qint64 at = QDateTime(QDate(2026, 3, 3), QTime(9, 5, 7)).toSecsSinceEpoch();
    EXPECT_EQ(transactionDetailTexts({{"createdAt", at}}).createdText, "2026-03-03 09:05:07");
}

TEST(WalletRecords, NoticeOpensItsTransactionAsDone) {
    // The notice has no status of its own; the conversion sets status 1, which is what makes the
    // detail text read as completed.
    const QVariantMap withdraw = transactionFromNotice({{"notifType", "withdraw"}, {"amount", 5}, {"txHash", "ab"}});
    EXPECT_EQ(withdraw.value("type").toInt(), 1);
    // The amount comes in as the number 5 and is compared as text; a notice without an amount, as
    // the deposit below, gives "0".
    EXPECT_EQ(withdraw.value("amount").toString(), "5");
    EXPECT_EQ(withdraw.value("status").toInt(), 1);
    EXPECT_EQ(transactionDetailTexts(withdraw).note, "提现审核已通过，资产已转出。");
    const QVariantMap deposit = transactionFromNotice({{"notifType", "deposit"}, {"time", 1700000000}});
    EXPECT_EQ(deposit.value("type").toInt(), 0);
    EXPECT_EQ(deposit.value("amount").toString(), "0");
    // The notice's time key is carried over under the name createdAt, the one
    // transactionDetailTexts reads.
    EXPECT_EQ(deposit.value("createdAt").toLongLong(), 1700000000);
    EXPECT_EQ(transactionDetailTexts(deposit).statusWord, "已到账");
}

TEST(WalletRecords, ExplorerLinkTakesOnlyHexAsOneSegmentOverHttps) {
    // The base ends in a slash, and the expected links still have a single slash before tx.
    const QString base = QStringLiteral("https://explorer.example/chain/");
    EXPECT_EQ(explorerTransactionUrl(base, "0xAbC123"),
              std::optional<QString>("https://explorer.example/chain/tx/0xAbC123"));
    EXPECT_EQ(explorerTransactionUrl(base, "deadbeef"),
              std::optional<QString>("https://explorer.example/chain/tx/deadbeef"));
    // Each of these fails the hex check before a link is built. A bare "0x" is refused too, since
    // no digit follows the prefix, and so is the empty text.
    for (const char* hostile :
         {"../../admin", "ab/cd", "ab?x=1", "ab#frag", "", "0x", "javascript:alert(1)", "ab cd"}) {
        EXPECT_FALSE(explorerTransactionUrl(base, hostile).has_value()) << hostile;
    }
    // The hash is valid in these two calls, so the refusal can come only from the scheme of the
    // base address.
    EXPECT_FALSE(explorerTransactionUrl("http://explorer.example", "abcd").has_value());
    EXPECT_FALSE(explorerTransactionUrl("file:///etc", "abcd").has_value());
}

TEST(WalletRecords, BillRowsByKind) {
    // The chip is filled only for type 1 with a status of 0, 1 or 2; a missing status counts as 1,
    // and status 3 leaves the chip empty. Only types 0 and 1 open a detail page. An empty item is
    // read as type 0.
    struct Case {
        QVariantMap item;
        QString label, sign, chip;
        bool opens;
    } cases[] = {
        {{{"type", 0}}, "充值", "+", "", true},
        {{{"type", 1}, {"status", 0}}, "提现", "-", "审核中", true},
        {{{"type", 1}}, "提现", "-", "已完成", true},
        {{{"type", 1}, {"status", 2}}, "提现", "-", "失败", true},
        {{{"type", 1}, {"status", 3}}, "提现", "-", "", true},
        {{{"type", 2}}, "转账收入", "+", "", false},
        {{{"type", 3}}, "转账支出", "-", "", false},
        {{{"type", 4}}, "红包发出", "-", "", false},
        {{{"type", 5}}, "红包领取", "+", "", false},
        {{{"type", 6}}, "红包退款", "+", "", false},
        {{{"type", 9}}, "其他", "-", "", false},
        {{}, "充值", "+", "", true},
    };
    for (const Case& c : cases) {
        const BillRowTexts r = billRowTexts(c.item);
        EXPECT_EQ(r.label, c.label);
        EXPECT_EQ(r.sign, c.sign) << c.label.toStdString();
        EXPECT_EQ(r.chipText, c.chip) << c.label.toStdString();
        EXPECT_EQ(r.opensDetail, c.opens) << c.label.toStdString();
    }
    const qint64 at = QDateTime(QDate(2026, 3, 3), QTime(9, 5)).toSecsSinceEpoch();
    // Month and day are written without leading zeros, the hour with one. A remark takes the place
    // of the time, as the next check shows.
    EXPECT_EQ(billRowTexts({{"createdAt", at}}).secondLine, "3/3 09:05");
    EXPECT_EQ(billRowTexts({{"createdAt", at}, {"remark", "红包"}}).secondLine, "红包");
    // A createdAt of 0 means that no time is known, so the line stays empty instead of showing a
    // date in 1970.
    EXPECT_EQ(billRowTexts({{"createdAt", 0}}).secondLine, "");
    EXPECT_EQ(billRowTexts({}).amount, "0");
}

}  // namespace
}  // namespace qv
