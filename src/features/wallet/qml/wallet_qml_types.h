#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "features/wallet/wallet_page_states.h"

// The wallet states are Gui-free (tested without a window); these
// declarations make them QML types of this module, each made by its page.
namespace qv::wallet {

struct WalletPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::WalletPageState)
    QML_NAMED_ELEMENT(WalletPageState)
};

struct PaymentPasswordPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::PaymentPasswordPageState)
    QML_NAMED_ELEMENT(PaymentPasswordPageState)
};

struct BillsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::BillsPageState)
    QML_NAMED_ELEMENT(BillsPageState)
};

struct RedPacketDialogStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::RedPacketDialogState)
    QML_NAMED_ELEMENT(RedPacketDialogState)
};

}  // namespace qv::wallet
