/*
 * Registers the group page states with QML without putting QML macros into the state classes
 * themselves. Each struct here is a mere carrier for the registration macros; the pages work with
 * the foreign class it names, received from C++ code.
 */
#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "features/groups/create_group_page_state.h"
#include "features/groups/group_announcements_page_state.h"
#include "features/groups/group_info_page_state.h"
#include "features/groups/group_invite_landing_page_state.h"
#include "features/groups/group_invite_sheet_state.h"
#include "features/groups/group_join_requests_page_state.h"
#include "features/groups/group_members_page_state.h"
#include "features/groups/group_qr_code_page_state.h"
#include "im/conversations/conversation_sources.h"

// The group states are Gui-free (tested without a window); these
// declarations make them QML types of this module.
namespace qv::ui {

// QML_FOREIGN applies the registration to the named class, whose full definition must be included.
// Uncreatable means that QML can name the type, for instance for a property, but writing it as an
// element is an error that shows the given text. The structs below follow the same pattern.
struct GroupInfoPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GroupInfoPageState)
    QML_NAMED_ELEMENT(GroupInfoPageState)
    QML_UNCREATABLE("made by the page's opener")
};

struct GroupMembersPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GroupMembersPageState)
    QML_NAMED_ELEMENT(GroupMembersPageState)
    QML_UNCREATABLE("made by the page's opener")
};

struct CreateGroupPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::CreateGroupPageState)
    QML_NAMED_ELEMENT(CreateGroupPageState)
    QML_UNCREATABLE("made by the page's opener")
};

struct GroupAnnouncementsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GroupAnnouncementsPageState)
    QML_NAMED_ELEMENT(GroupAnnouncementsPageState)
    QML_UNCREATABLE("made by the page's opener")
};

struct GroupJoinRequestsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GroupJoinRequestsPageState)
    QML_NAMED_ELEMENT(GroupJoinRequestsPageState)
    QML_UNCREATABLE("made by the page's opener")
};

struct GroupQrCodePageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GroupQrCodePageState)
    QML_NAMED_ELEMENT(GroupQrCodePageState)
    QML_UNCREATABLE("made by the page's opener")
};

struct GroupInviteLandingPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GroupInviteLandingPageState)
    QML_NAMED_ELEMENT(GroupInviteLandingPageState)
    QML_UNCREATABLE("made by the page's opener")
};

// The invite sheet's state comes from the info page, not from a page opener, hence the different
// text.
struct GroupInviteSheetStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GroupInviteSheetState)
    QML_NAMED_ELEMENT(GroupInviteSheetState)
    QML_UNCREATABLE("made by the group info page")
};

// QML sees the name in QML_NAMED_ELEMENT, so the longer struct name does not show there.
struct GroupsSavedGroupsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::SavedGroupsPageState)
    QML_NAMED_ELEMENT(SavedGroupsPageState)
    QML_UNCREATABLE("made by the page's opener")
};

}  // namespace qv::ui
