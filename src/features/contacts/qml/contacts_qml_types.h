#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "features/contacts/contacts_tab_state.h"
#include "features/contacts/friend_requests_page_state.h"
#include "features/contacts/friend_settings_page_state.h"
#include "features/contacts/report_dialog_state.h"
#include "features/contacts/scanned_code_state.h"
#include "features/contacts/user_info_page_state.h"
#include "features/contacts/card_profile_state.h"
#include "features/contacts/user_profile_state.h"
#include "features/contacts/user_search_page_state.h"

// The contacts states are Gui-free (they are tested without a window);
// these declarations make them QML types of this module.
namespace qv::ui {

struct ContactsTabStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ContactsTabState)
    QML_NAMED_ELEMENT(ContactsTabState)
};

struct FriendRequestsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::FriendRequestsPageState)
    QML_NAMED_ELEMENT(FriendRequestsPageState)
};

struct ReportDialogStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ReportDialogState)
    QML_NAMED_ELEMENT(ReportDialogState)
};

struct FriendSettingsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::FriendSettingsPageState)
    QML_NAMED_ELEMENT(FriendSettingsPageState)
};

struct UserInfoPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::UserInfoPageState)
    QML_NAMED_ELEMENT(UserInfoPageState)
};

struct CardProfileStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::CardProfileState)
    QML_NAMED_ELEMENT(CardProfileState)
};

struct UserProfileStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::UserProfileState)
    QML_NAMED_ELEMENT(UserProfileState)
};

struct UserSearchPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::UserSearchPageState)
    QML_NAMED_ELEMENT(UserSearchPageState)
};

struct ScannedCodeStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ScannedCodeState)
    QML_NAMED_ELEMENT(ScannedCodeState)
};

}  // namespace qv::ui
