#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>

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

// The states' own types, for the properties their elements below inherit.
struct ContactsTabStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ContactsTabState)
    QML_ANONYMOUS
};

struct FriendSettingsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::FriendSettingsPageState)
    QML_ANONYMOUS
};

// The contacts tab and a friend's settings read and write the
// conversations table. Each is the QML element of its state, which takes
// its engine's table (and the settings commands) as QML starts to build
// it, before a binding runs; the tab starts only then.
class ContactsTabStateElement : public qv::ContactsTabState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ContactsTabState)

public:
    explicit ContactsTabStateElement(QObject* parent = nullptr) : ContactsTabState(parent, nullptr, false) {}
    // The tab also goes over the connection of its engine's pages.
    void classBegin() override {
        if (auto store = serviceOf(&PageServices::conversations, nullptr, this)) conversations_ = std::move(store);
        attach(serviceOf(&PageServices::transport, nullptr, this));
        start();
    }
    void componentComplete() override {}
};

class FriendSettingsPageStateElement : public qv::FriendSettingsPageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(FriendSettingsPageState)

public:
    explicit FriendSettingsPageStateElement(QObject* parent = nullptr) : FriendSettingsPageState(parent) {}
    void classBegin() override {
        conversations_.store = serviceOf(&PageServices::conversations, nullptr, this);
        conversations_.commands = serviceOf(&PageServices::conversationCommands, nullptr, this);
    }
    void componentComplete() override {}
};

}  // namespace qv::ui
