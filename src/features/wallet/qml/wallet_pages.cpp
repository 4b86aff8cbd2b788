/*
 * Gives the wallet's QML pages their texts, lists and links, mostly by calling the wallet's plain
 * functions and reshaping the result for QML. Copying and opening the explorer are coroutines
 * started through spawn(), so those calls return nothing to QML, and the copy tells its outcome by
 * a toast.
 */
#include "wallet_pages.h"

#include "core/base/spawn.h"
#include "features/wallet/wallet_records.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/external_url.h"
#include "ui/messages/clipboard_text.h"

namespace qv::wallet {
namespace {

// Both texts are taken by value, as the coroutine can outlast the caller's strings while it waits
// for the clipboard.
QCoro::Task<void> copyAndTell(QString value, QString label) {
    auto copy = ui::copyTextToClipboard(value);
    const bool copied = co_await std::move(copy);
    ui::AppToast::instance().show(copied ? label + QStringLiteral(" 已复制") : QStringLiteral("复制失败"),
                                  copied ? ui::AppToast::Success : ui::AppToast::Error);
}

}  // namespace

QString WalletPages::explorerBaseUrl() { return QStringLiteral(QV_CHAIN_EXPLORER_BASE_URL); }
QString WalletPages::goodsPictureBase() { return QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Wallet/goods"); }

QVariantMap WalletPages::detailTexts(const QVariantMap& transaction) {
    // The deposit flag below is drawn from the label's text, so that word has to stay equal to the
    // one transactionDetailTexts() writes.
    const TransactionDetailTexts t = transactionDetailTexts(transaction);
    return {{QStringLiteral("title"), t.title},
            {QStringLiteral("kindLabel"), t.kindLabel},
            {QStringLiteral("amountText"), t.amountText},
            {QStringLiteral("statusWord"), t.statusWord},
            {QStringLiteral("statusColor"), t.statusColor},
            {QStringLiteral("statusIcon"), t.statusIcon},
            {QStringLiteral("note"), t.note},
            {QStringLiteral("createdText"), t.createdText},
            {QStringLiteral("txHash"), t.txHash},
            {QStringLiteral("address"), t.address},
            {QStringLiteral("addressLabel"), t.addressLabel},
            {QStringLiteral("deposit"), t.kindLabel == QStringLiteral("充值")}};
}

// The qv:: is needed: without it the name finds this member, which would call itself without end.
QString WalletPages::formatAmount(const QString& text) { return qv::formatAmount(text); }

void WalletPages::openExplorer(const QString& txHash) const {
    const std::optional<QString> url = explorerTransactionUrl(explorerBaseUrl(), txHash);
    if (!url) return;
    spawn(ui::openExternalUrl(*url, ui::urlOpenerFor(nullptr, this)), QStringLiteral("[Wallet] explorer"));
}

void WalletPages::copyValue(const QString& value, const QString& label) {
    spawn(copyAndTell(value, label), QStringLiteral("[Wallet] copy"));
}

QVariantList WalletPages::goods() { return redeemableGoods(goodsPictureBase()); }

}  // namespace qv::wallet
