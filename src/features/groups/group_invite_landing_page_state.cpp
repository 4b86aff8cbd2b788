/*
 * Drives the page behind a group invite code. start() stores the code and spawns load(), which
 * fills the preview and membership fields; apply() later spawns runApply() with the same stored
 * code, so start() has to come first. Both coroutines build a service for a single call, then
 * report back through changed() and, for an application, toast() and applied().
 */
#include "features/groups/group_invite_landing_page_state.h"

#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "features/groups/group_invite_service.h"

namespace qv {

namespace {

const char* const kLandingSdkError =
    "ChatSdk 尚未初始化，请先调用 ChatSdk.initialize(SdkConfiguration(...)) 注入 apiBaseUrl";

}  // namespace

GroupInviteLandingPageState::GroupInviteLandingPageState(std::shared_ptr<ConversationStore> conversations,
                                                         QObject* parent)
    : QObject(parent), conversations_(std::move(conversations)) {}

// Running coroutines hold their own pointer to this flag, so they can still read it after the page
// object is gone.
GroupInviteLandingPageState::~GroupInviteLandingPageState() { *alive_ = false; }

void GroupInviteLandingPageState::start(const QString& code) {
    code_ = code;
    if (!ChatSdk::isInitialized()) {
        isLoading_ = false;
        errorText_ = QString::fromUtf8(kLandingSdkError);
        Q_EMIT changed();
        return;
    }
    spawn(load(), QStringLiteral("group invite landing load"));
}

QCoro::Task<void> GroupInviteLandingPageState::load() {
    const std::shared_ptr<bool> alive = alive_;
    auto call = createGroupInviteService(conversations_).loadInvite(code_);
    const auto outcome = co_await std::move(call);
    // The page may be destroyed during the wait, so no member is touched before this check.
    if (!*alive) co_return;
    isLoading_ = false;
    if (!outcome.ok()) {
        errorText_ = outcome.error;
    } else {
        const GroupInviteInfo& i = outcome.value->info;
        info_ = {{"conversationId", i.conversationId},
                 {"groupName", i.groupName},
                 {"groupAvatarUrl", i.groupAvatarUrl},
                 {"memberCount", i.memberCount},
                 {"announcement", i.announcement},
                 {"generatorName", i.generatorName},
                 {"generatorAvatarUrl", i.generatorAvatarUrl}};
        isAlreadyMember_ = outcome.value->isAlreadyMember;
        existingConversationId_ = outcome.value->existingConversationId.value_or(QString());
    }
    Q_EMIT changed();
}

QString GroupInviteLandingPageState::buttonLabel() const {
    return isAlreadyMember_ ? QStringLiteral("已在群聊中，发消息") : QStringLiteral("申请入群");
}

QString GroupInviteLandingPageState::inviterLine() const {
    return info_.value("generatorName").toString() + QStringLiteral(" 邀请你加入该群聊");
}

void GroupInviteLandingPageState::apply() {
    if (isApplying_ || isAlreadyMember_) return;
    if (!ChatSdk::isInitialized()) {
        Q_EMIT toast(QStringLiteral("error"), QString::fromUtf8(kLandingSdkError));
        return;
    }
    // Set before the coroutine is spawned, so a second tap during the request stops at the guard
    // above. runApply() clears it on success and failure alike, which lets the user try again
    // after an error.
    isApplying_ = true;
    Q_EMIT changed();
    spawn(runApply(), QStringLiteral("group invite apply"));
}

QCoro::Task<void> GroupInviteLandingPageState::runApply() {
    const std::shared_ptr<bool> alive = alive_;
    auto call = createGroupInviteService(conversations_).applyOrFail(code_);
    const auto outcome = co_await std::move(call);
    if (!*alive) co_return;
    isApplying_ = false;
    Q_EMIT changed();
    if (outcome.ok()) {
        Q_EMIT toast(QStringLiteral("success"), QStringLiteral("申请已发送，等待管理员审核"));
        Q_EMIT applied();
    } else {
        Q_EMIT toast(QStringLiteral("error"), outcome.error);
    }
}

QVariantMap GroupInviteLandingPageState::groupChatArgs() const {
    const QString name = info_.value("groupName").toString();
    return {{"id", existingConversationId_},
            {"conversationId", existingConversationId_},
            {"name", name.isEmpty() ? QStringLiteral("Group") : name},
            {"avatar", info_.value("groupAvatarUrl").toString()},
            {"type", 1}};
}

}  // namespace qv
