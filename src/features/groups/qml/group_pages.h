#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

#include "features/groups/create_group_page_state.h"
#include "features/groups/group_announcements_page_state.h"
#include "features/groups/group_info_page_state.h"
#include "features/groups/group_invite_landing_page_state.h"
#include "features/groups/group_join_requests_page_state.h"
#include "features/groups/group_members_page_state.h"
#include "features/groups/group_qr_code_page_state.h"
#include "im/conversations/conversation_sources.h"

namespace qv::ui {

class PageServices;

// Builds the group pages' states for QML openers, started and owned by
// the page item they are made for, so they end with it. One per engine,
// with that engine's page services: the signed-in user's id, and the
// picture picker and upload service of the avatar change (without an
// uploader a picked picture is refused with a failure toast; without an
// account the user's id is empty).
class GroupPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible: QML makes the singleton through create().
    explicit GroupPages(PageServices* services, QObject* parent = nullptr);
    static GroupPages* create(QQmlEngine* engine, QJSEngine* scriptEngine);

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
    // The create page over the user's friends (local, else the server's),
    // filled in when they have loaded.
    Q_INVOKABLE qv::CreateGroupPageState* createGroupState(QObject* owner) const;
    Q_INVOKABLE qv::GroupInviteLandingPageState* inviteLandingState(QObject* owner, const QString& code) const;
    Q_INVOKABLE qv::SavedGroupsPageState* savedGroupsState(QObject* owner) const;

    // The chat page of a group for the pane (keyed "chat_" + id) or for a
    // route; null while no chat screen is bound or without an id.
    Q_INVOKABLE QObject* chatPage(const QVariantMap& args, bool inPane) const;
    // The chat arguments of a saved group's row: id, the shown name, the
    // avatar and type 1, then every column of the row.
    Q_INVOKABLE static QVariantMap savedGroupChatArgs(const QVariantMap& row);
    // The invite landing page of a code from a link, pushed on the root
    // navigator; nothing without a navigator or a code.
    static void showInviteLanding(const QString& code);
    // Closes the page and the chat under it: the detail pane above the
    // context is emptied, else the navigator pops back to its first page.
    Q_INVOKABLE static void closeWithChat(QQuickItem* context);
    // Puts the text on the clipboard; answers whether it is there.
    Q_INVOKABLE static bool copyText(const QString& text);

    // Hands a state to the page made for it, so that it ends with the page.
    Q_INVOKABLE static void adopt(QObject* state, QObject* page) {
        if (state && page) state->setParent(page);
    }

    QString currentUserId() const;

private:
    // The engine's connection for the states made here; the null one when
    // none is installed.
    std::shared_ptr<ChatTransport> transport() const;
    std::shared_ptr<GroupChannel> groups() const;
    std::shared_ptr<GroupStore> groupStore() const;
    // The friends to invite (none installed: nobody).
    std::shared_ptr<GroupFriends> friends() const;

    QPointer<PageServices> services_;
};

}  // namespace qv::ui
