#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantMap>
#include <functional>

#include "features/groups/group_announcements_page_state.h"
#include "features/groups/group_info_page_state.h"
#include "features/groups/group_join_requests_page_state.h"
#include "features/groups/group_members_page_state.h"
#include "features/groups/group_qr_code_page_state.h"

namespace qv::ui {

// Builds the group pages' states for QML openers, started and owned by
// the page item they are made for, so they end with it. The signed-in
// user's id comes from the provider the composition root binds.
class GroupPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static void setCurrentUserIdProvider(std::function<QString()> provider);

    // The "群资料" state of a group conversation map.
    Q_INVOKABLE qv::GroupInfoPageState* infoState(QObject* owner, const QVariantMap& conversation) const;
    // The members state from the info page's request
    // {conversationId, isManager, isOwner, addFriendMode}.
    Q_INVOKABLE qv::GroupMembersPageState* membersState(QObject* owner, const QVariantMap& args) const;
    Q_INVOKABLE qv::GroupJoinRequestsPageState* joinRequestsState(QObject* owner, const QString& conversationId) const;
    // The announcements of the info page's group map, the stored row read
    // as well.
    Q_INVOKABLE qv::GroupAnnouncementsPageState* announcementsState(QObject* owner, const QVariantMap& group) const;
    Q_INVOKABLE qv::GroupQrCodePageState* qrCodeState(QObject* owner, const QString& conversationId) const;

    // Hands a state to the page made for it, so that it ends with the page.
    Q_INVOKABLE static void adopt(QObject* state, QObject* page) {
        if (state && page) state->setParent(page);
    }

    static QString currentUserId();
};

}  // namespace qv::ui
