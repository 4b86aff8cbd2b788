/*
 * Holds what a friend's settings page shows and carries out its actions: remark, moments privacy,
 * blocking and deletion. start() must come first, as it sets the user id that the loads and
 * actions send; three loads then fill in the rest independently. Remark and privacy edits are
 * shown at once and rolled back if saving fails, while blocking and deletion wait for the server's
 * answer. Coroutines here hold a guarded pointer to the object and stop after a wait if the page
 * is gone. Outcomes reach the view through changed, toast and leave signals.
 */
#include "features/contacts/friend_settings_page_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_results.h"
#include "features/contacts/friend_service.h"

namespace qv {
namespace {

// A null value becomes an empty string, so callers need only test isEmpty().
QString settingsText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return isNullValue(v) ? QString() : toStringOrEmpty(v);
}

QString messageOr(const QVariantMap& answer, const QString& fallback) {
    return userFacingResultMessage(answer, fallback);
}

}  // namespace

FriendSettingsPageState::FriendSettingsPageState(QObject* parent, ApiClient* api, ConversationAccess conversations)
    : QObject(parent), conversations_(std::move(conversations)), api_(api) {}

void FriendSettingsPageState::start(const QVariantMap& args) {
    // A second call is ignored even with other arguments: one object serves one friend.
    if (started_) {
        return;
    }
    started_ = true;
    userId_ = settingsText(args, "userId");
    name_ = settingsText(args, "name");
    avatar_ = settingsText(args, "avatar");
    username_ = settingsText(args, "username");
    // With userId "42" and no username, the page shows and passes on "42".
    if (username_.isEmpty()) {
        username_ = userId_;
    }
    // QCoro tasks start running when called, so userId_ has to be set above. The three loads may
    // finish in any order; each sets its own fields and emits changed() itself.
    spawn(loadMomentsPrivacy(), QStringLiteral("friend settings privacy"));
    spawn(loadBlockState(), QStringLiteral("friend settings block state"));
    spawn(loadPeerConversation(), QStringLiteral("friend settings conversation"));
}

QCoro::Task<void> FriendSettingsPageState::loadMomentsPrivacy() {
    QPointer<FriendSettingsPageState> alive(this);
    auto read = FriendService::create(api_).api().getRelationSetting(userId_);
    const ApiResultMap answer = co_await std::move(read);
    // The page may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!alive) {
        co_return;
    }
    const QVariant data = answer.value(QStringLiteral("data"));
    // A refused answer or one without a map reads as empty, which makes both flags false.
    const QVariantMap values =
        exactlyTrue(answer.value(QStringLiteral("success"))) && data.typeId() == QMetaType::QVariantMap ? data.toMap()
                                                                                                        : QVariantMap();
    // Recorded even when the shown pair is left alone, because drainPrivacySaves() returns to the
    // saved pair after a failed save.
    savedHideMine_ = exactlyTrue(values.value(QStringLiteral("hideMyMoments")));
    savedHideHis_ = exactlyTrue(values.value(QStringLiteral("hideHisMoments")));
    // A choice the user already made stands over what was read.
    if (!privacyDirty_ && !privacySaving_) {
        hideMyMoments_ = savedHideMine_;
        hideHisMoments_ = savedHideHis_;
    }
    Q_EMIT changed();
}

QCoro::Task<void> FriendSettingsPageState::loadBlockState() {
    QPointer<FriendSettingsPageState> alive(this);
    auto check = FriendFacade(api_).checkFriend(userId_);
    const QVariantMap answer = co_await std::move(check);
    if (!alive) {
        co_return;
    }
    const QVariant data = answer.value(QStringLiteral("data"));
    // Without a data map, blocked_ keeps its value. The answer's success flag is not consulted.
    if (data.typeId() == QMetaType::QVariantMap) {
        const QVariant at = data.toMap().value(QStringLiteral("blockedAt"));
        // An absent key gives an invalid QVariant, which means not blocked, just as an explicit
        // null does.
        blocked_ = at.isValid() && !isNullValue(at);
        Q_EMIT changed();
    }
}

QCoro::Task<void> FriendSettingsPageState::loadPeerConversation() {
    QPointer<FriendSettingsPageState> alive(this);
    auto lookup = FriendService::create(api_).findPeerConversation(userId_);
    const std::optional<QVariantMap> row = co_await std::move(lookup);
    // No row leaves conversationId_ unset, and saveRemark() then refuses to save.
    if (!alive || !row) {
        co_return;
    }
    const QString id = settingsText(*row, "id");
    // An empty id counts as no conversation, so saveRemark() needs to test only the optional.
    conversationId_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    remark_ = settingsText(*row, "peer_remark");
    Q_EMIT changed();
}

void FriendSettingsPageState::setRemark(const QString& text) {
    // Trimmed before saveRemark() cuts to kRemarkMax, so surrounding spaces do not use up the
    // limit. A text of spaces alone becomes empty and clears the remark.
    spawn(saveRemark(text.trimmed()), QStringLiteral("friend remark"));
}

QCoro::Task<void> FriendSettingsPageState::saveRemark(QString text) {
    QPointer<FriendSettingsPageState> alive(this);
    text = text.left(kRemarkMax);
    // The remark lives on the conversation: without one there is nowhere to
    // keep it, and saying it was saved would be untrue.
    if (!conversationId_) {
        Q_EMIT toastRequested(QStringLiteral("还没有与对方的会话，备注未保存"), QStringLiteral("error"));
        co_return;
    }
    // Kept for the rollback, since the new text is shown before the write has succeeded.
    const QString previous = remark_;
    remark_ = text;
    Q_EMIT changed();
    bool saved = false;
    try {
        // Called for its effect, with the result unused. Inside the try, a throw here ends as a
        // failed save like any other.
        ChatSdk::instance();
        // With either part missing nothing is written and saved stays false, so the user gets the
        // rollback and the error toast, not a false success.
        if (conversations_.store && conversations_.commands) {
            auto write = setPeerRemark(conversations_, *conversationId_, text);
            co_await std::move(write);
            saved = true;
        }
    } catch (...) {
        saved = false;
    }
    if (!alive) {
        co_return;
    }
    if (!saved) {
        remark_ = previous;
        Q_EMIT changed();
        Q_EMIT toastRequested(QStringLiteral("备注保存失败"), QStringLiteral("error"));
        co_return;
    }
    Q_EMIT toastRequested(text.isEmpty() ? QStringLiteral("已清除备注") : QStringLiteral("备注已更新"),
                          QStringLiteral("success"));
}

void FriendSettingsPageState::choosePrivacy(bool hideMine, bool hideHis) {
    hideMyMoments_ = hideMine;
    hideHisMoments_ = hideHis;
    // Tells a running drain that there is something newer to send; if none is running, one is
    // started below.
    privacyDirty_ = true;
    Q_EMIT changed();
    if (!privacySaving_) {
        spawn(drainPrivacySaves(), QStringLiteral("friend privacy"));
    }
}

// One save at a time: each takes the values shown when it starts, so the
// last choice is the last one sent, and an answer never overtakes a newer
// choice.
QCoro::Task<void> FriendSettingsPageState::drainPrivacySaves() {
    QPointer<FriendSettingsPageState> alive(this);
    // Set before the first wait, so a choice made while the request is out does not start a second
    // loop.
    privacySaving_ = true;
    while (privacyDirty_) {
        // Cleared before the request, so a true value after the wait can only mean a choice made
        // meanwhile. Choosing (true, false) and then (true, true) during the wait sends both pairs
        // in turn, but only the second reports its outcome.
        privacyDirty_ = false;
        // Copied because the members can change during the wait; the saved pair must record what
        // was actually sent.
        const bool mine = hideMyMoments_;
        const bool his = hideHisMoments_;
        auto save = FriendService::create(api_).api().updateRelationSetting(userId_, mine, his);
        const ApiResultMap answer = co_await std::move(save);
        if (!alive) {
            co_return;
        }
        const bool ok = exactlyTrue(answer.value(QStringLiteral("success")));
        // Done even if a newer choice is waiting: should that one fail, the page falls back to
        // this accepted pair.
        if (ok) {
            savedHideMine_ = mine;
            savedHideHis_ = his;
        }
        if (privacyDirty_) {
            continue;  // a newer choice is waiting; its answer tells the outcome
        }
        if (ok) {
            Q_EMIT toastRequested(QStringLiteral("隐私设置已更新"), QStringLiteral("success"));
        } else {
            // No newer choice exists at this point, so going back to the saved pair overwrites
            // nothing the user has picked since.
            hideMyMoments_ = savedHideMine_;
            hideHisMoments_ = savedHideHis_;
            Q_EMIT changed();
            Q_EMIT toastRequested(QStringLiteral("设置更新失败"), QStringLiteral("error"));
        }
    }
    // There is no wait between the loop's last test and this line, so a choice cannot fall between
    // them and stay unsent.
    privacySaving_ = false;
}

void FriendSettingsPageState::block() { spawn(setBlocked(true), QStringLiteral("block friend")); }
void FriendSettingsPageState::unblock() { spawn(setBlocked(false), QStringLiteral("unblock friend")); }
void FriendSettingsPageState::deleteFriend() { spawn(removeFriend(), QStringLiteral("delete friend")); }

QCoro::Task<void> FriendSettingsPageState::setBlocked(bool block) {
    QPointer<FriendSettingsPageState> alive(this);
    busy_ = true;
    Q_EMIT changed();
    QVariantMap answer;
    try {
        ChatSdk::instance();
        const FriendService service = FriendService::create(api_);
        auto call = block ? service.blockFriend(userId_) : service.unblockFriend(userId_);
        const ApiResultMap reply = co_await std::move(call);
        // Normalises the reply: success becomes a real boolean, and data that is not a map becomes
        // null.
        answer = ActionResult::fromReply(reply).toMap();
    } catch (...) {
        // Exceptions take the same map shape as refusals, so the code below has a single failure
        // path.
        answer = resultMapFromError(describeException(std::current_exception()));
    }
    if (!alive) {
        co_return;
    }
    busy_ = false;
    if (exactlyTrue(answer.value(QStringLiteral("success")))) {
        // Changed only once the server has agreed, so a failure needs no rollback. The one
        // changed() below covers both busy_ and blocked_.
        blocked_ = block;
        Q_EMIT changed();
        FriendService::create(api_).notifyConversationsChanged();
        Q_EMIT toastRequested(block ? QStringLiteral("已拉黑好友") : QStringLiteral("已解除拉黑"),
                              QStringLiteral("success"));
        co_return;
    }
    // blocked_ is as it was; this signal is for busy_ alone.
    Q_EMIT changed();
    Q_EMIT toastRequested(messageOr(answer, QStringLiteral("操作失败")), QStringLiteral("error"));
}

QCoro::Task<void> FriendSettingsPageState::removeFriend() {
    QPointer<FriendSettingsPageState> alive(this);
    busy_ = true;
    Q_EMIT changed();
    QVariantMap answer;
    try {
        ChatSdk::instance();
        // Kept in a local because it is used again after the first wait, for the local removal.
        const FriendService service = FriendService::create(api_);
        auto call = service.deleteFriend(userId_);
        const ApiResultMap reply = co_await std::move(call);
        const ActionResult result = ActionResult::fromReply(reply);
        // The local row goes only after the server has confirmed, so a refused deletion leaves the
        // friend in the list.
        if (result.success) {
            // The friend's row goes; the conversation and its history stay.
            auto local = service.removeFriendLocally(userId_, std::nullopt, true);
            // The true passed above signals the conversations from inside the service, so that
            // happens even if the page is closed during this wait.
            co_await std::move(local);
        }
        answer = result.toMap();
    } catch (...) {
        answer = resultMapFromError(describeException(std::current_exception()));
    }
    if (!alive) {
        co_return;
    }
    busy_ = false;
    Q_EMIT changed();
    if (exactlyTrue(answer.value(QStringLiteral("success")))) {
        FriendService::create(api_).notifyConversationsChanged();
        Q_EMIT toastRequested(QStringLiteral("已删除好友"), QStringLiteral("success"));
        // Only a successful deletion gets here; after a failure the page stays open and shows the
        // reason.
        Q_EMIT leaveRequested();
        co_return;
    }
    Q_EMIT toastRequested(messageOr(answer, QStringLiteral("删除失败")), QStringLiteral("error"));
}

QString FriendSettingsPageState::blockMessage() const {
    // name_ is the name given to start(); an empty one leaves 「」 in the text.
    return QStringLiteral("确定要拉黑「%1」吗？\n拉黑后对方将无法向你发送消息。").arg(name_);
}
QString FriendSettingsPageState::unblockMessage() const {
    return QStringLiteral("确定要解除对「%1」的拉黑吗？\n解除后对方可以重新向你发送消息。").arg(name_);
}
QString FriendSettingsPageState::deleteMessage() const {
    return QStringLiteral("确定要删除好友「%1」吗？\n删除后你们的聊天记录仍会保留。").arg(name_);
}

// Uses the same four keys that start() reads, plus isGroup. username_ already has its fallback to
// the user id applied.
QVariantMap FriendSettingsPageState::cardArgs() const {
    return QVariantMap{{QStringLiteral("userId"), userId_},
                       {QStringLiteral("name"), name_},
                       {QStringLiteral("avatar"), avatar_},
                       {QStringLiteral("username"), username_},
                       {QStringLiteral("isGroup"), false}};
}

}  // namespace qv
