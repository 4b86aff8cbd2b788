#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/groups/group_friends.h"
#include "features/groups/group_invite_sheet_state.h"
#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"

namespace qv {

class GroupChannel;

// What the avatar change needs of the upload service: one local picture
// in, {success, url, message} out. The composition root binds the real
// uploader; tests give a fake.
class GroupAvatarUploader {
public:
    struct Result {
        bool success = false;
        std::optional<QString> url;
        QString message;
    };
    virtual ~GroupAvatarUploader() = default;
    virtual QCoro::Task<Result> uploadAvatar(QString localPath) = 0;
};

// The "群资料" page of one group: its own copy of the group map (plus
// "_cached_members" for the sub-pages), the members by id, my roles, the
// pending join-request count, and the settings and owner actions. Changes
// are optimistic: the command is sent and both maps take the new value at
// once (both key forms); the group events confirm or correct them. What the
// chat page must see is handed back through conversationUpdated.
class GroupInfoPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap group READ group NOTIFY changed)
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(bool isManager READ isManager NOTIFY changed)
    Q_PROPERTY(int pendingJoinRequestCount READ pendingJoinRequestCount NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY changed)
    Q_PROPERTY(QString announcementText READ announcementText NOTIFY changed)
    Q_PROPERTY(bool showQrRow READ showQrRow NOTIFY changed)
    Q_PROPERTY(QString joinModeLabel READ joinModeText NOTIFY changed)
    Q_PROPERTY(QString addFriendModeLabel READ addFriendModeText NOTIFY changed)
    Q_PROPERTY(QString leaveLabel READ leaveLabel NOTIFY changed)
    Q_PROPERTY(bool avatarBusy READ avatarBusy NOTIFY changed)
    Q_PROPERTY(bool muteAll READ muteAll NOTIFY changed)
    Q_PROPERTY(bool blockLinks READ blockLinks NOTIFY changed)
    // The first members, for the grid of the page, each with "ownerMark"
    // (the owner), "adminMark" (an admin who is not the owner) and
    // "shownName" (the group nickname, else the display name).
    Q_PROPERTY(QVariantList previewMembers READ previewMembers NOTIFY changed)
    Q_PROPERTY(QString groupId READ groupId NOTIFY changed)
    Q_PROPERTY(QString remark READ remark NOTIFY changed)
    Q_PROPERTY(QString myNickname READ myNickname NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool savedToContacts READ savedToContacts NOTIFY changed)
    Q_PROPERTY(bool historyVisible READ historyVisible NOTIFY changed)
    // The current modes as the mode sheets mark them.
    Q_PROPERTY(int joinMode READ joinMode NOTIFY changed)
    Q_PROPERTY(int addFriendMode READ addFriendMode NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString ownerId READ ownerId NOTIFY changed)
    Q_PROPERTY(QStringList adminIds READ adminIds NOTIFY changed)
    // The id as the id row shows it: the first 12 characters and "..."
    // when it is longer.
    Q_PROPERTY(QString shortGroupId READ shortGroupId NOTIFY changed)
    // The friends of the open invitation sheet; null while none is open.
    Q_PROPERTY(qv::GroupInviteSheetState* inviteSheet READ inviteSheet NOTIFY inviteSheetChanged)

public:
    // The group's own conversation row and its mute go through
    // conversations (none: the no-op table and commands). Without a
    // transport (none: NoChatTransport) every change that needs the
    // connection is refused as offline. The friends to invite come from
    // friends (none: nobody).
    explicit GroupInfoPageState(std::shared_ptr<GroupChannel> groups, ConversationAccess conversations = {},
                                std::shared_ptr<ChatTransport> transport = nullptr,
                                std::shared_ptr<GroupFriends> friends = nullptr, QObject* parent = nullptr);
    ~GroupInfoPageState() override;

    // myUserId empty: not known yet (no rights, member lists ignored).
    void start(const QVariantMap& conversation, const QString& myUserId);
    Q_INVOKABLE void close();

    QVariantMap group() const { return group_; }
    QVariantMap conversation() const { return conversation_; }
    QVariantList members() const;
    bool isOwner() const { return isOwner_; }
    bool isManager() const { return isManager_; }
    int pendingJoinRequestCount() const { return pendingCount_; }
    QString name() const;
    int memberCount() const;
    QString announcementText() const;
    bool showQrRow() const;
    QString joinModeText() const;
    QString addFriendModeText() const;
    QString leaveLabel() const;
    bool avatarBusy() const { return avatarBusy_; }
    bool muteAll() const;
    bool blockLinks() const;
    static constexpr int kPreviewMembers = 5;
    QVariantList previewMembers() const;
    QString groupId() const;
    QString remark() const;
    QString myNickname() const;
    bool muted() const;
    bool savedToContacts() const;
    bool historyVisible() const;
    int joinMode() const;
    int addFriendMode() const;
    QString avatarUrl() const;
    QString ownerId() const;
    QStringList adminIds() const;
    QString shortGroupId() const;
    GroupInviteSheetState* inviteSheet() const { return inviteSheet_; }

    void recomputeRoles();
    void onGroupEvent(const QVariantMap& event);

    // Settings (managers) and the member's own values.
    Q_INVOKABLE void setMuteAll(bool value);
    Q_INVOKABLE void setBlockLinks(bool value);
    Q_INVOKABLE void setHistoryVisible(bool value);
    Q_INVOKABLE void setJoinMode(int mode);
    Q_INVOKABLE void setAddFriendMode(int mode);
    Q_INVOKABLE void setSavedToContacts(bool value);
    // The conversation's own mute (no group command): sent and stored in
    // the conversation row.
    Q_INVOKABLE void setMuted(bool value);
    // Trimmed, tags stripped; an empty text clears (null on the wire and in
    // the stored row).
    Q_INVOKABLE void setRemark(const QString& text);
    Q_INVOKABLE void setMyNickname(const QString& text);
    // Trimmed, tags stripped; a blank name is not sent.
    Q_INVOKABLE void rename(const QString& text);
    // Invites the friends; the toast says how many, or that nothing was
    // sent because the connection is down.
    Q_INVOKABLE void inviteMembers(const QStringList& ids);
    Q_INVOKABLE void transferOwner(const QString& newOwnerId);
    // Disbands as the owner, quits otherwise.
    Q_INVOKABLE void leave();
    // The question asked before leave().
    Q_INVOKABLE QString leaveQuestion() const;
    // The members I could hand the group to, in member order.
    Q_INVOKABLE QVariantList transferCandidates() const;
    // The member list, when the add-friend mode lets me see it
    // (membersPageRequested), else the toast that it does not.
    Q_INVOKABLE void openMembersPage();
    // A member's tile: that person's profile, under the same add-friend
    // rule as the member list; one's own tile opens nothing.
    Q_INVOKABLE void openMember(const QString& userId);

    // Uploads the picture and sends the new URL; the new avatar is shown
    // and "群头像已更新" said only when the command could be sent.
    void changeAvatar(QString localPath, GroupAvatarUploader* uploader);

    // Picks a picture (the title names the purpose), answers its local path
    // or nothing when the user cancelled.
    using ImagePicker = std::function<QCoro::Task<std::optional<QString>>(QString title)>;
    void setAvatarTools(ImagePicker picker, GroupAvatarUploader* uploader);
    // The avatar tap of a manager: pick, then changeAvatar. A cancelled pick,
    // or a page closed while picking, ends it silently.
    Q_INVOKABLE void changeAvatarFromPicker();

    // The invitation: the friends (local, else the server's) in a sheet
    // with the present members marked; "暂无好友可邀请" when there are none,
    // "仅管理员可邀请" to a plain member where only admins may invite.
    Q_INVOKABLE void requestInvite();
    // Invites the sheet's picked friends and closes the sheet.
    Q_INVOKABLE void confirmInvite();
    Q_INVOKABLE void closeInviteSheet();

    // The search in this conversation's messages and its pictures and videos:
    // messageSearchRequested / mediaGalleryRequested with {conversationId,
    // conversation (the group map), title}; nothing without a group id.
    Q_INVOKABLE void openMessageSearch();
    Q_INVOKABLE void openMediaGallery();

Q_SIGNALS:
    void changed();
    void conversationUpdated(const QVariantMap& conversation);
    // kind: "info", "success", "error".
    void toast(const QString& kind, const QString& text);
    // The group is gone for me: close this page and the chat under it.
    void closeWithChat();
    // {conversationId, isManager, isOwner, addFriendMode}.
    void membersPageRequested(const QVariantMap& args);
    void profileRequested(const QString& userId, const QString& conversationId);
    void inviteSheetChanged();
    void messageSearchRequested(const QVariantMap& args);
    void mediaGalleryRequested(const QVariantMap& args);

private:
    ConversationAccess conversations_;
    std::shared_ptr<GroupFriends> friends_;
    QCoro::Task<void> runAvatarChange(QString localPath, GroupAvatarUploader* uploader);
    QCoro::Task<void> runAvatarPick();
    QCoro::Task<void> runInvite();
    void setInviteSheet(GroupInviteSheetState* sheet);
    void storeValue(const QString& column, const QString& text);
    void writeBoth(const QString& camel, const QString& snake, const QVariant& camelValue, const QVariant& snakeValue);
    void rebuildCache();
    bool ours(const QVariant& conversationId) const;
    // The data of an event about this page's group, none for another group's.
    std::optional<QVariantMap> ownEventData(const QVariantMap& event) const;
    // The group events, one handler each; true: the page changed.
    bool onInfoUpdated(const QVariantMap& event);
    bool onMembersResponse(const QVariantMap& event);
    bool onMemberJoined(const QVariantMap& event);
    bool onMemberLeft(const QVariantMap& event);
    bool onOwnerTransferred(const QVariantMap& event);
    bool onJoinRequestNotified(const QVariantMap& event);
    bool onJoinRequestCountUpdated(const QVariantMap& event);
    bool onJoinRequestsResponse(const QVariantMap& event);
    bool onLeftGroup(const QVariantMap& event);
    // The add-friend mode lets me reach the members one by one.
    bool mayReachMembers() const;
    bool connected() const;

    std::shared_ptr<ChatTransport> transport_;
    QVariantMap group_;
    QVariantMap conversation_;
    QStringList memberOrder_;
    QHash<QString, QVariantMap> members_;
    QString myUserId_;
    bool isOwner_ = false;
    bool isManager_ = false;
    int pendingCount_ = 0;
    bool open_ = false;
    bool avatarBusy_ = false;
    bool avatarPicking_ = false;
    bool inviteLoading_ = false;
    ImagePicker picker_;
    GroupAvatarUploader* uploader_ = nullptr;
    GroupInviteSheetState* inviteSheet_ = nullptr;
    QMetaObject::Connection subscription_;
    std::shared_ptr<GroupChannel> groups_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
