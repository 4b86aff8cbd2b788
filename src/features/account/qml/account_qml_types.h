#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "features/account/account_security_states.h"
#include "features/account/device_sessions_page_state.h"
#include "features/account/edit_profile_page_state.h"
#include "features/account/login_page_state.h"
#include "features/account/register_page_state.h"

// The account pages' states are Gui-free (tested without a window); these
// declarations make them QML types of this module, so that the pages name
// them as their state's type and qmllint checks what the pages read.
namespace qv::account_ui {

struct LoginPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::LoginPageState)
    QML_NAMED_ELEMENT(LoginPageState)
    QML_UNCREATABLE("made by AccountUi")
};

struct RegisterPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::RegisterPageState)
    QML_NAMED_ELEMENT(RegisterPageState)
    QML_UNCREATABLE("made by AccountUi")
};

struct DeviceSessionsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::DeviceSessionsPageState)
    QML_NAMED_ELEMENT(DeviceSessionsPageState)
    QML_UNCREATABLE("made by AccountUi")
};

struct ChangePasswordPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChangePasswordPageState)
    QML_NAMED_ELEMENT(ChangePasswordPageState)
    QML_UNCREATABLE("made by AccountUi")
};

struct DeleteAccountDialogStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::DeleteAccountDialogState)
    QML_NAMED_ELEMENT(DeleteAccountDialogState)
    QML_UNCREATABLE("made by AccountUi")
};

struct EditProfilePageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::EditProfilePageState)
    QML_NAMED_ELEMENT(EditProfilePageState)
    QML_UNCREATABLE("made by AccountUi")
};

}  // namespace qv::account_ui
