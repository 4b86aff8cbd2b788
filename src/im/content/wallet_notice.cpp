/*
 * Turns wallet notices into what a page can show: a sign for the amount, and a transaction record
 * built from the notice's own fields.
 */
#include "im/content/wallet_notice.h"

#include "core/sdk/payload_readers.h"

namespace qv {

QString walletTransactionSign(const QString& kind) {
    if (kind == u"deposit" || kind == u"transfer_receive" || kind == u"red_packet_receive") return QStringLiteral("+");
    if (kind == u"withdraw" || kind == u"transfer_send" || kind == u"red_packet_send") return QStringLiteral("-");
    return {};
}

QVariantMap transactionFromNotice(const QVariantMap& c) {
    const QVariant amount = c.value(QStringLiteral("amount"));
    // txHash and address are passed on unconverted, so a key the notice lacks gives an invalid
    // QVariant, unlike amount and createdAt, which fall back to zero.
    return {{QStringLiteral("type"), toStringOrEmpty(c.value(QStringLiteral("notifType"))) == u"deposit" ? 0 : 1},
            {QStringLiteral("amount"), isNullValue(amount) ? QStringLiteral("0") : toStringOrEmpty(amount)},
            {QStringLiteral("txHash"), c.value(QStringLiteral("txHash"))},
            {QStringLiteral("address"), c.value(QStringLiteral("address"))},
            {QStringLiteral("status"), 1},
            {QStringLiteral("createdAt"), toIntOr(c.value(QStringLiteral("time")), 0)}};
}

}  // namespace qv
