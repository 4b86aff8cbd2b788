#pragma once

#include <QString>
#include <QVariantMap>

namespace qv {

// "+" for points coming in ("deposit", "transfer_receive",
// "red_packet_receive"), "-" for points going out ("withdraw",
// "transfer_send", "red_packet_send"), "" for any other notice kind.
QString walletTransactionSign(const QString& noticeKind);

// The transaction a deposit or withdrawal notice stands for: type 0 for a
// deposit, else 1; its amount ("0" when missing), hash and address; status
// 1; createdAt from the notice's "time" (0 when missing).
QVariantMap transactionFromNotice(const QVariantMap& noticeContent);

}  // namespace qv
