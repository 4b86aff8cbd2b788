#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/db/conversation_dao.h"
#include "im/api/conversation_store.h"

namespace qv {

class ApiClient;

// The public preview of a group reached by an invite code.
struct GroupInviteInfo {
    QString conversationId;
    QString groupName;  // "Group" when absent
    QString groupAvatarUrl;
    int memberCount = 0;
    QString announcement;
    QString generatorName;
    QString generatorAvatarUrl;

    static GroupInviteInfo fromData(const QVariantMap& data);
};

struct GroupInviteInfoResult {
    bool success = false;
    std::optional<GroupInviteInfo> info;
    std::optional<QString> message;
};

struct GroupQrCodeResult {
    bool success = false;
    std::optional<QString> encryptedGroupId;
    std::optional<QString> message;
};

struct GroupJoinApplyResult {
    bool success = false;
    std::optional<QString> message;
};

struct GroupInviteLookup {
    GroupInviteInfo info;
    bool isAlreadyMember = false;
    std::optional<QString> existingConversationId;
};

// An answer or the text that tells the user why there is none.
template <typename T>
struct GroupInviteOutcome {
    std::optional<T> value;
    QString error;
    bool ok() const { return value.has_value(); }
};

// REST access for joining groups by QR code, under "/api/invite/". Keeps no
// state; every failure comes back as a result with success false (never
// thrown). Codes are opaque texts from QR codes and links: they go into a
// path only as one percent-encoded segment. Whether a group is already
// joined is read from the local conversations; none: the no-op table (no
// group is known here).
class GroupInviteService {
public:
    explicit GroupInviteService(std::shared_ptr<ConversationStore> conversations = nullptr, ApiClient* api = nullptr);

    QCoro::Task<GroupQrCodeResult> generateGroupQr(QString conversationId) const;
    QCoro::Task<GroupInviteInfoResult> getGroupInviteInfo(QString code) const;
    QCoro::Task<GroupJoinApplyResult> applyViaQr(QString encryptedGroupId) const;

    QCoro::Task<GroupInviteOutcome<GroupInviteLookup>> loadInvite(QString code) const;
    QCoro::Task<GroupInviteOutcome<QString>> requireGroupQrId(QString conversationId) const;
    // An empty value on success.
    QCoro::Task<GroupInviteOutcome<bool>> applyOrFail(QString encryptedGroupId) const;
    // (already a member, that conversation's id) by the local conversations.
    QCoro::Task<std::pair<bool, std::optional<QString>>> findJoinedGroup(GroupInviteInfo info) const;

private:
    std::shared_ptr<ConversationStore> conversations_;
    ApiClient* api_;
};

GroupInviteService createGroupInviteService(std::shared_ptr<ConversationStore> conversations = nullptr);

// Whether the local conversations hold the group: by id when the preview
// has one, else by name; only group conversations count.
std::optional<QString> findJoinedGroupIn(const QList<ConversationBrief>& local, const GroupInviteInfo& info);

}  // namespace qv
