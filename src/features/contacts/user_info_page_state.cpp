/*
 * Works out how the signed-in user stands to the person on the page and which action the page
 * offers. start stores the user map and runs load, which settles the official, self and friend
 * flags. actionArea turns those flags into one word, and chatArgs builds the arguments for opening
 * a chat. sendFriendRequest runs apart from load and reports by toast. Both coroutines check a
 * QPointer after their wait, since the page may be gone by then.
 */
#include "features/contacts/user_info_page_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_results.h"
#include "features/contacts/profile_values.h"

namespace qv {
namespace {

QString userInfoText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return isNullValue(v) ? QString() : toStringOrEmpty(v);
}

}  // namespace

UserInfoPageState::UserInfoPageState(QObject* parent, ApiClient* api, QString currentUserId)
    : QObject(parent), api_(api), currentUserId_(std::move(currentUserId)) {}

void UserInfoPageState::start(const QVariantMap& user) {
    if (started_) {
        return;
    }
    started_ = true;
    // load reads the id out of user_, so the ids are filled in before it runs.
    user_ = ensureUserMapIds(user);
    spawn(load(), QStringLiteral("user info load"));
}

QCoro::Task<void> UserInfoPageState::load() {
    QPointer<UserInfoPageState> alive(this);
    if (looksLikeOfficialAccount(user_)) {
        isOfficial_ = true;
    }
    const QString own = currentUserId_.isEmpty() ? signedInUserInfoId() : currentUserId_;
    const QString id = userId();
    // An empty id is not taken for the user's own: before the real-time info has arrived own can
    // be empty too, and the two would match.
    if (!id.isEmpty() && id == own) {
        isSelf_ = true;
        loading_ = false;
        Q_EMIT changed();
        co_return;
    }
    if (!id.isEmpty()) {
        auto check = FriendFacade(api_).checkFriend(id);
        const QVariantMap answer = co_await std::move(check);
        if (!alive) {
            co_return;
        }
        const QVariant data = answer.value(QStringLiteral("data"));
        // A failed check raises no toast and leaves isFriend_ untouched; loading still ends below.
        if (exactlyTrue(answer.value(QStringLiteral("success"))) && data.typeId() == QMetaType::QVariantMap) {
            isFriend_ = exactlyTrue(data.toMap().value(QStringLiteral("isFriend")));
            const QString conversation = userInfoText(data.toMap(), "conversationId");
            // The conversation is kept only for a friend; otherwise chatArgs falls back to the
            // user id.
            if (isFriend_ && !conversation.isEmpty()) {
                conversationId_ = conversation;
            }
        }
    }
    loading_ = false;
    Q_EMIT changed();
}

void UserInfoPageState::sendFriendRequest(const QString& message) {
    spawn(sendRequest(message.trimmed()), QStringLiteral("friend request"));
}

QCoro::Task<void> UserInfoPageState::sendRequest(QString message) {
    QPointer<UserInfoPageState> alive(this);
    sending_ = true;
    Q_EMIT changed();
    auto send = FriendFacade(api_).sendRequest(userId(), message);
    const QVariantMap answer = co_await std::move(send);
    if (!alive) {
        co_return;
    }
    sending_ = false;
    Q_EMIT changed();
    // The page is asked to close only after a success; a failure leaves it open with the error
    // told.
    if (exactlyTrue(answer.value(QStringLiteral("success")))) {
        Q_EMIT toastRequested(QStringLiteral("好友请求已发送"), QStringLiteral("success"));
        Q_EMIT closeRequested();
    } else {
        Q_EMIT toastRequested(userFacingResultMessage(answer, QStringLiteral("发送失败")), QStringLiteral("error"));
    }
}

QString UserInfoPageState::userId() const { return userInfoText(user_, "id"); }

QString UserInfoPageState::name() const {
    return chainText(user_, {"displayName", "username"}, QStringLiteral("未知用户"));
}

// Unlike in name(), an empty text counts as missing here: username "" with id "u1" shows "u1",
// while name() returns a displayName of "" as it is.
QString UserInfoPageState::shownId() const {
    const QString username = userInfoText(user_, "username");
    return username.isEmpty() ? userId() : username;
}

QString UserInfoPageState::avatar() const { return userInfoText(user_, "avatarUrl"); }

int UserInfoPageState::gender() const { return genderOf(user_); }

QString UserInfoPageState::actionArea() const {
    // Self is tested first and wins over the other flags. An official account gets "message" even
    // when it is no friend.
    if (isSelf_) return QStringLiteral("self");
    if (!isFriend_ && !isOfficial_) return QStringLiteral("add");
    return QStringLiteral("message");
}

QVariantMap UserInfoPageState::chatArgs() const {
    // With conversation "c7" and user "u1", id and conversationId are "c7" and both peer keys
    // "u1"; with no conversation known, all four are "u1".
    const QString id = conversationId_.value_or(userId());
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("conversationId"), id},
                       {QStringLiteral("peerId"), userId()},
                       {QStringLiteral("peerUserId"), userId()},
                       {QStringLiteral("name"), name()},
                       {QStringLiteral("avatar"), avatar()},
                       {QStringLiteral("type"), isOfficial_ ? 2 : 0}};
}

}  // namespace qv
