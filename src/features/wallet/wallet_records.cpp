/*
 * Turns loosely typed wallet results into records, and amounts, transactions and bills into the
 * texts the pages show. Fields are read by their type: a map, list or boolean that arrives as
 * something else falls back to a default and raises no error. Amounts stay decimal text, and
 * formatAmount and isPositiveAmount read them through the same parser, parseDecimal. Nothing is
 * kept between calls apart from constant patterns and tables.
 */
#include "features/wallet/wallet_records.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

// Lets callers look up keys without checking first: in an empty map each lookup gives an invalid
// QVariant, and the field takes its default.
QVariantMap mapOrEmpty(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap(); }

// The text form of a value that may be missing: fallback when absent/null.
QString textOr(const QVariant& v, const QString& fallback) { return isNullValue(v) ? fallback : toStringOrEmpty(v); }

// A number as its digits, so its length has no limit and no precision is lost. "-12.50" is held as
// negative, "12" and "50"; leading zeros are kept.
struct Decimal {
    bool negative = false;
    QString integer;   // digits, at least one
    QString fraction;  // digits, maybe none
};

// Both digit groups are optional in the pattern, so ".5" gives "0" and "5", and "5." gives "5" and
// an empty fraction. The second test turns away texts without a digit, such as "", "-" and ".".
// Exponents and grouping, as in "1e3" or "1,000", don't match.
std::optional<Decimal> parseDecimal(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) return std::nullopt;
    Decimal d;
    d.negative = m.captured(1) == u"-";
    d.integer = m.captured(2).isEmpty() ? QStringLiteral("0") : m.captured(2);
    d.fraction = m.captured(3);
    return d;
}

}  // namespace

// The type is tested first because QVariant::toBool would also turn nonzero numbers and texts such
// as "yes" into true.
bool isTrueValue(const QVariant& value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

// The text is compared exactly, so "True" and the number 1 are both false.
bool isTrueOrTrueText(const QVariant& value) {
    return isTrueValue(value) || (value.typeId() == QMetaType::QString && value.toString() == u"true");
}

// The success flag isn't read here. Without a data map both amounts are "0" and there is no
// password, which looks the same as an empty wallet.
WalletBalance WalletBalance::fromResult(const QVariantMap& result) {
    const QVariantMap data = mapOrEmpty(result.value(QStringLiteral("data")));
    WalletBalance b;
    b.balance = textOr(data.value(QStringLiteral("balance")), QStringLiteral("0"));
    b.frozenBalance = textOr(data.value(QStringLiteral("frozenBalance")), QStringLiteral("0"));
    b.hasPaymentPassword = isTrueOrTrueText(data.value(QStringLiteral("hasPaymentPassword")));
    return b;
}

QVariantMap WalletBalance::toMap() const {
    return {{QStringLiteral("balance"), balance},
            {QStringLiteral("frozenBalance"), frozenBalance},
            {QStringLiteral("hasPaymentPassword"), hasPaymentPassword}};
}

// The page number is the caller's, not read from the answer. Entries that aren't maps are skipped,
// so the records after them keep their order.
WalletTransactionPage WalletTransactionPage::fromResult(const QVariantMap& result, int page) {
    const QVariantMap data = mapOrEmpty(result.value(QStringLiteral("data")));
    WalletTransactionPage p;
    p.page = page;
    const QVariant items = data.value(QStringLiteral("items"));
    if (items.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : items.toList()) {
            if (item.typeId() == QMetaType::QVariantMap) p.items.append(item.toMap());
        }
    }
    // A full page is taken to mean that more may follow. With exactly 40 bills the second page
    // still says so, and the third comes back empty and ends the paging.
    p.hasMore = p.items.size() >= kPageSize;
    return p;
}

QVariantMap WalletTransactionPage::toMap() const {
    QVariantList list;
    for (const QVariantMap& item : items) list.append(item);
    return {{QStringLiteral("items"), list}, {QStringLiteral("hasMore"), hasMore}, {QStringLiteral("page"), page}};
}

// Success must be the boolean true; the text "true" isn't enough here, unlike for
// hasPaymentPassword. A null message stays unset, so it can be told from an empty one.
WalletServiceResult WalletServiceResult::fromMap(const QVariantMap& map) {
    WalletServiceResult r;
    r.success = isTrueValue(map.value(QStringLiteral("success")));
    const QVariant message = map.value(QStringLiteral("message"));
    if (!isNullValue(message)) r.message = toStringOrEmpty(message);
    const QVariant data = map.value(QStringLiteral("data"));
    if (data.typeId() == QMetaType::QVariantMap) r.data = data.toMap();
    return r;
}

// All three keys are written even when a value is unset; the unset ones hold an invalid QVariant.
QVariantMap WalletServiceResult::toMap() const {
    return {{QStringLiteral("success"), success},
            {QStringLiteral("message"), message ? QVariant(*message) : QVariant()},
            {QStringLiteral("data"), data ? QVariant(*data) : QVariant()}};
}

WalletActionResult WalletActionResult::fromMap(const QVariantMap& map) {
    WalletActionResult r;
    r.success = isTrueValue(map.value(QStringLiteral("success")));
    const QVariant message = map.value(QStringLiteral("message"));
    if (!isNullValue(message)) r.message = toStringOrEmpty(message);
    return r;
}

// Works on the digits without their point: "2.675" keeps "267", the third decimal 5 rounds it up
// to "268", and the point goes back in as "2.68". The sign is left out until the end, so "-2.675"
// gives "-2.68".
QString formatAmount(const QString& text) {
    const std::optional<Decimal> d = parseDecimal(text);
    if (!d) return QStringLiteral("0.00");
    // Padded to three digits so that the two kept and the one that decides the rounding exist: "5"
    // becomes "500".
    QString fraction = d->fraction;
    while (fraction.size() < 3) fraction.append(QLatin1Char('0'));
    // The digits kept, as one string, then rounded half up on the third
    // decimal with the carry walked to the left.
    QString digits = d->integer + fraction.left(2);
    // Later decimals can't change a half-up result, so only the third is looked at.
    if (fraction.at(2) >= QLatin1Char('5')) {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            --i;
        }
        // Every digit was a 9, so the number grows by one: "9.995" goes from "999" to "000" and
        // then "1000", which reads "10.00".
        if (i < 0) {
            digits.prepend(QLatin1Char('1'));
        } else {
            // The loop stopped at a digit below 9, so the next character is still a digit.
            digits[i] = QChar(char16_t(digits.at(i).unicode() + 1));
        }
    }
    // There are at least three digits here, so the integer part is never empty. Leading zeros then
    // go, but the last digit stays: "007.5" gives "7.50" and "0.5" gives "0.50".
    QString integer = digits.left(digits.size() - 2);
    while (integer.size() > 1 && integer.startsWith(QLatin1Char('0'))) integer.remove(0, 1);
    const QString out = integer + QLatin1Char('.') + digits.right(2);
    // Tested after rounding, so "-0.004" becomes "0.00" without a minus sign.
    const bool zero = !out.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return d->negative && !zero ? QStringLiteral("-") + out : out;
}

// Looks at the unrounded digits, so "0.001" counts as positive although formatAmount shows it as
// "0.00".
bool isPositiveAmount(const QString& text) {
    const std::optional<Decimal> d = parseDecimal(text);
    if (!d || d->negative) return false;
    return (d->integer + d->fraction).contains(QRegularExpression(QStringLiteral("[1-9]")));
}

// Type 0 is a deposit, also the fallback, and any other type reads as a withdrawal. The status
// falls back to 1, the completed state.
TransactionDetailTexts transactionDetailTexts(const QVariantMap& t) {
    TransactionDetailTexts out;
    const bool deposit = toIntOr(t.value(QStringLiteral("type")), 0) == 0;
    const qint64 status = toIntOr(t.value(QStringLiteral("status")), 1);
    out.title = deposit ? QStringLiteral("充值详情") : QStringLiteral("提现详情");
    out.kindLabel = deposit ? QStringLiteral("充值") : QStringLiteral("提现");
    out.addressLabel = deposit ? QStringLiteral("充值地址") : QStringLiteral("提现地址");
    // The amount is shown as it was sent, without the rounding of formatAmount.
    out.amountText = textOr(t.value(QStringLiteral("amount")), QStringLiteral("0")) + QStringLiteral(" 积分");
    out.txHash = toStringOrEmpty(t.value(QStringLiteral("txHash")));
    out.address = toStringOrEmpty(t.value(QStringLiteral("address")));
    switch (status) {
        case 0:
            out.statusWord = deposit ? QStringLiteral("处理中") : QStringLiteral("审核中");
            out.statusColor = QStringLiteral("#FF9500");
            out.statusIcon = QStringLiteral("clock");
            out.note = deposit ? QStringLiteral("链上交易确认中，预计几分钟内到账。请耐心等待。")
                               : QStringLiteral("提现申请已提交，正在等待管理员审核。请耐心等待。");
            break;
        case 1:
            out.statusWord = deposit ? QStringLiteral("已到账") : QStringLiteral("已完成");
            out.statusColor = QStringLiteral("#34C759");
            out.statusIcon = QStringLiteral("check");
            out.note = deposit ? QStringLiteral("充值已成功到账。") : QStringLiteral("提现审核已通过，资产已转出。");
            break;
        case 2: {
            out.statusWord = QStringLiteral("失败");
            out.statusColor = QStringLiteral("#FF3B30");
            out.statusIcon = QStringLiteral("cross");
            if (deposit) {
                out.note = QStringLiteral("充值交易失败，资产将原路退回。");
            } else {
                out.note = QStringLiteral("提现申请已被驳回，资金已退回到钱包余额。");
                const QString reason = toStringOrEmpty(t.value(QStringLiteral("rejectReason")));
                // Added on its own line, and only for a withdrawal that carries a reason.
                if (!reason.isEmpty()) out.note += QStringLiteral("\n驳回原因: ") + reason;
            }
            break;
        }
        // Any status outside 0 to 2 lands here, with the same texts for deposits and withdrawals.
        default:
            out.statusWord = QStringLiteral("未知");
            out.statusColor = QStringLiteral("#8E8E93");
            out.statusIcon = QStringLiteral("info");
            out.note = QStringLiteral("交易状态未知。");
            break;
    }
    // Seconds since the epoch, shown in local time; 0 stands for no time known.
    const qint64 created = toIntOr(t.value(QStringLiteral("createdAt")), 0);
    out.createdText = created == 0
                          ? QStringLiteral("—")
                          : QDateTime::fromSecsSinceEpoch(created).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return out;
}

std::optional<QString> explorerTransactionUrl(const QString& base, const QString& txHash) {
    static const QRegularExpression hex(QStringLiteral("^(0x)?[0-9a-fA-F]{1,128}$"));
    // StrictMode makes a malformed base invalid, where the default mode would try to repair it.
    const QUrl b(base, QUrl::StrictMode);
    if (!b.isValid() || b.scheme() != u"https" || b.host().isEmpty() || !hex.match(txHash).hasMatch()) {
        return std::nullopt;
    }
    // Trailing slashes are cut so that exactly one stands before "tx", however the base was
    // written.
    QString root = b.toString(QUrl::FullyEncoded);
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return root + QStringLiteral("/tx/") + QString::fromLatin1(QUrl::toPercentEncoding(txHash));
}

BillRowTexts billRowTexts(const QVariantMap& item) {
    BillRowTexts r;
    const qint64 type = toIntOr(item.value(QStringLiteral("type")), 0);
    struct Kind {
        const char16_t* label;
        const char* sign;
        const char* icon;
        const char* accent;
    };
    // Indexed by the bill's type, so the order of the entries carries meaning. A new type needs
    // its entry at that index and a wider range check below.
    static const Kind kinds[] = {
        {u"充值", "+", "deposit", "#1A6DFF"},      {u"提现", "-", "withdraw", "#1A6DFF"},
        {u"转账收入", "+", "transfer", "#34C759"}, {u"转账支出", "-", "transfer", "#FF9500"},
        {u"红包发出", "-", "gift", "#FF3B30"},     {u"红包领取", "+", "gift", "#FF9500"},
        {u"红包退款", "+", "refund", "#1A6DFF"},
    };
    const Kind other{u"其他", "-", "circle", "#8E8E93"};
    const Kind& k = type >= 0 && type <= 6 ? kinds[type] : other;
    r.label = QString::fromUtf16(k.label);
    r.sign = QString::fromLatin1(k.sign);
    r.icon = QString::fromLatin1(k.icon);
    r.accent = QString::fromLatin1(k.accent);
    // Only deposits and withdrawals open the detail, the two kinds transactionDetailTexts has
    // words for.
    r.opensDetail = type == 0 || type == 1;
    if (type == 1) {
        switch (toIntOr(item.value(QStringLiteral("status")), 1)) {
            case 0:
                r.chipText = QStringLiteral("审核中");
                r.chipColor = QStringLiteral("#FF9500");
                break;
            case 1:
                r.chipText = QStringLiteral("已完成");
                r.chipColor = QStringLiteral("#34C759");
                break;
            case 2:
                r.chipText = QStringLiteral("失败");
                r.chipColor = QStringLiteral("#FF3B30");
                break;
            // An unknown status leaves the chip empty.
            default:
                break;
        }
    }
    // A remark takes the place of the time. With neither, the second line stays empty.
    const QString remark = toStringOrEmpty(item.value(QStringLiteral("remark")));
    if (!remark.isEmpty()) {
        r.secondLine = remark;
    } else if (const qint64 created = toIntOr(item.value(QStringLiteral("createdAt")), 0); created != 0) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(created);
        // Month and day aren't padded but the time is: 5 March at 09:07 reads "3/5 09:07".
        r.secondLine = QStringLiteral("%1/%2 %3")
                           .arg(t.date().month())
                           .arg(t.date().day())
                           .arg(t.toString(QStringLiteral("HH:mm")));
    }
    // Kept apart from the sign and not rounded.
    r.amount = textOr(item.value(QStringLiteral("amount")), QStringLiteral("0"));
    return r;
}

// The goods are a fixed table. The picture number becomes a file name after the base, such as
// "/3.svg", so the base should come without a trailing slash.
QVariantList redeemableGoods(const QString& pictureBase) {
    struct G {
        const char16_t* name;
        int points;
        const char* date;
        int picture;
    };
    static const G goods[] = {{u"无线蓝牙耳机", 1200, "2026-03-24 15:30", 3},
                              {u"智能保温杯", 800, "2026-03-22 11:20", 96},
                              {u"快充充电宝", 600, "2026-03-19 10:10", 119},
                              {u"品牌遮阳伞", 300, "2026-03-15 16:40", 20},
                              {u"定制鼠标垫", 150, "2026-03-10 09:20", 60}};
    QVariantList out;
    for (const G& g : goods) {
        out.append(QVariantMap{{QStringLiteral("name"), QString::fromUtf16(g.name)},
                               {QStringLiteral("points"), g.points},
                               {QStringLiteral("dateText"), QString::fromLatin1(g.date)},
                               {QStringLiteral("imageUrl"), pictureBase + QStringLiteral("/%1.svg").arg(g.picture)}});
    }
    return out;
}

}  // namespace qv
