#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlparserstatus.h>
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
#include "ui/kit/page_services.h"

// The contacts states are Gui-free (they are tested without a window);
// these declarations make them QML types of this module.
namespace qv::ui {

// The tab's own type, for the element below and qmllint.
struct ContactsTabStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ContactsTabState)
    QML_ANONYMOUS
};

// The tab as the view makes it: over the connection of its engine's pages,
// started as soon as QML has made it.
class ContactsTabElement : public qv::ContactsTabState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ContactsTabState)

public:
    explicit ContactsTabElement(QObject* parent = nullptr) : ContactsTabState(parent, nullptr, false) {}
    void classBegin() override {
        attach(serviceOf(&PageServices::transport, nullptr, this));
        start();
    }
    void componentComplete() override {}
};

// The page's own type, for the element below and qmllint.
struct FriendRequestsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::FriendRequestsPageState)
    QML_ANONYMOUS
};

// The requests page as the view makes it: over the connection of its
// engine's pages.
class FriendRequestsPageElement : public qv::FriendRequestsPageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(FriendRequestsPageState)

public:
    using FriendRequestsPageState::FriendRequestsPageState;
    void classBegin() override { attach(serviceOf(&PageServices::transport, nullptr, this)); }
    void componentComplete() override {}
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
