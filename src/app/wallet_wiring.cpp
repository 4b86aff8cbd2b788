#include "app/wallet_wiring.h"

#include <QUrl>

#include "ui/kit/feature_pages.h"

namespace qv::app {
namespace {

QUrl walletPage(const char* file) {
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Wallet/") + QLatin1String(file));
}

}  // namespace

void registerWalletPages() {
    ui::FeaturePages::registerPage(QStringLiteral("wallet"), walletPage("WalletPage.qml"));
    ui::FeaturePages::registerPage(QStringLiteral("points"), walletPage("PointsRedemptionPage.qml"));
    ui::FeaturePages::registerPage(QStringLiteral("bills"), walletPage("BillsPage.qml"));
    ui::FeaturePages::registerPage(QStringLiteral("transactionDetail"), walletPage("TransactionDetailPage.qml"));
    ui::FeaturePages::registerPage(QStringLiteral("redPacketDialog"), walletPage("RedPacketDialog.qml"));
}

}  // namespace qv::app
