/*
 * Ties five page keys of the feature-page registry to QML files in the application's resources,
 * all under one module directory, so code that opens a page needs only its key.
 */
#include "app/wallet_wiring.h"

#include <QUrl>

#include "ui/seams/feature_pages.h"

namespace qv::app {
namespace {

// The name must match the resource exactly, as nothing here checks it.
QUrl walletPage(const char* file) {
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Wallet/") + QLatin1String(file));
}

}  // namespace

void registerWalletPages() {
    ui::FeaturePages::registerPage(ui::FeaturePages::Wallet, walletPage("WalletPage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::Points, walletPage("PointsRedemptionPage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::Bills, walletPage("BillsPage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::TransactionDetail, walletPage("TransactionDetailPage.qml"));
    ui::FeaturePages::registerPage(ui::FeaturePages::RedPacketDialog, walletPage("RedPacketDialog.qml"));
}

}  // namespace qv::app
