#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "im/content/wallet_notice.h"

namespace qv {

// The answer of the balance read. Amounts stay the decimal texts the server
// sent; nothing in the client adds them up.
struct WalletBalance {
    QString balance = QStringLiteral("0");
    QString frozenBalance = QStringLiteral("0");
    bool hasPaymentPassword = false;

    static WalletBalance fromResult(const QVariantMap& result);
    QVariantMap toMap() const;
};

// One page of bills: the map entries of "items" in server order.
struct WalletTransactionPage {
    static constexpr int kPageSize = 20;

    QList<QVariantMap> items;
    bool hasMore = false;
    int page = 0;

    static WalletTransactionPage fromResult(const QVariantMap& result, int page);
    QVariantMap toMap() const;
};

struct WalletServiceResult {
    bool success = false;
    std::optional<QString> message;
    std::optional<QVariantMap> data;

    static WalletServiceResult fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
};

struct WalletActionResult {
    bool success = false;
    std::optional<QString> message;

    static WalletActionResult fromMap(const QVariantMap& map);
};

// True only for the boolean true.
bool isTrueValue(const QVariant& value);
// The boolean true or the text "true".
bool isTrueOrTrueText(const QVariant& value);

// A decimal text with exactly two decimals, rounded half up on its own
// digits (never through a double, so 2.675 gives 2.68 and long amounts keep
// every digit). Blanks around it and a sign are allowed; "0.00" for a text
// that is not a decimal number.
QString formatAmount(const QString& text);
// Whether a decimal text is a number above zero.
bool isPositiveAmount(const QString& text);

// The transaction-detail texts of one deposit (type 0) or withdrawal.
struct TransactionDetailTexts {
    QString title;       // "充值详情" / "提现详情"
    QString kindLabel;   // "充值" / "提现"
    QString amountText;  // amount + " 积分"
    QString statusWord;
    QString statusColor;  // "#RRGGBB"
    QString statusIcon;   // clock, check, cross, info
    QString note;
    QString createdText;   // local "yyyy-MM-dd HH:mm:ss", "—" for 0
    QString txHash;        // empty when missing
    QString address;       // empty when missing
    QString addressLabel;  // "充值地址" / "提现地址"
};
TransactionDetailTexts transactionDetailTexts(const QVariantMap& transaction);

// The explorer's page of a chain transaction: base + "/tx/" + the hash as
// one encoded segment. Only https bases and hex hashes (an optional "0x"
// prefix) make one; nothing otherwise.
std::optional<QString> explorerTransactionUrl(const QString& base, const QString& txHash);

// One bill row's texts.
struct BillRowTexts {
    QString label;
    QString sign;
    QString icon;
    QString accent;
    bool opensDetail = false;
    QString chipText;  // withdrawals only
    QString chipColor;
    QString secondLine;
    QString amount;
};
BillRowTexts billRowTexts(const QVariantMap& item);

// The goods shown on the points page.
QVariantList redeemableGoods(const QString& pictureBase);

}  // namespace qv
