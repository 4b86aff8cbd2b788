/*
 * Fills a card page in two stages: start() shows what the card itself holds, then the load()
 * coroutine works out who the person is. load() settles the cheap cases first (no user id, the
 * signed-in user), then looks in the friend lists, and asks the server for a conversation or a
 * username only when one is still needed. Each exit with a live object clears loading_ and emits
 * changed, from which the view reads the getters again. sendRequest() runs apart from the load and
 * shares only the card's data with it.
 */
#include "features/contacts/card_profile_state.h"

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_results.h"
#include "features/contacts/friend_service.h"
#include "features/contacts/profile_values.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

// Trims, so a value of blanks counts as missing in every isEmpty() test below and the next source
// gets its turn.
QString cardText(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return isNullValue(v) ? QString() : toStringOrEmpty(v).trimmed();
}

// Both parts are needed: a success whose "data" is null or a list is treated like a failure, and
// the caller keeps what it had.
bool cardAnswered(const QVariantMap& answer) {
    return exactlyTrue(answer.value(QStringLiteral("success"))) &&
           answer.value(QStringLiteral("data")).typeId() == QMetaType::QVariantMap;
}

}  // namespace

CardProfileState::CardProfileState(QObject* parent, ApiClient* api, QString currentUserId)
    : QObject(parent), api_(api), currentUserId_(std::move(currentUserId)) {}

// changed goes out before the load is spawned, so the card's name and avatar can show while
// loading_ is still true. A second call, even with another card, changes nothing.
void CardProfileState::start(const QVariantMap& card, const QString& cardMessageId) {
    if (started_) return;
    started_ = true;
    card_ = card;
    cardMessageId_ = cardMessageId.trimmed();
    username_ = cardText(card_, "username");
    Q_EMIT changed();
    spawn(load(), QStringLiteral("card profile load"));
}

QCoro::Task<void> CardProfileState::load() {
    // The coroutine can outlive the page. After each co_await this pointer must be tested before a
    // member is touched; a new await in here needs the same test.
    QPointer<CardProfileState> alive(this);
    const QString user = userId();
    if (user.isEmpty()) {
        loading_ = false;
        Q_EMIT changed();
        co_return;
    }
    // Judged from the card's own username and bio only; a username found later in the load does
    // not change it. It stands before the self check, so it is set for one's own card too.
    isOfficial_ = looksLikeOfficialAccount(username_, cardText(card_, "bio"));

    QString own = currentUserId_.trimmed();
    QString ownUsername;
    if (own.isEmpty()) {
        if (const auto info = WsClient::instance().currentUserInfo()) {
            own = cardText(*info, "id");
            if (own.isEmpty()) own = cardText(*info, "userId");
            ownUsername = cardText(*info, "username");
        }
    }
    // user is not empty here, so an unknown own id (still empty) can't make a stranger's card pass
    // for the user's own.
    if (user == own) {
        if (username_.isEmpty()) username_ = ownUsername;
        isSelf_ = true;
        loading_ = false;
        Q_EMIT changed();
        co_return;
    }

    const FriendService service = FriendService::create(api_);
    const FriendFacade facade(api_);
    auto local = service.localFriends();
    QVariantList friends = co_await std::move(local);
    if (!alive) co_return;
    // The server's list is fetched only when the local one is empty. A local list with entries is
    // final, even when this user is not in it.
    if (friends.isEmpty()) {
        auto fetch = facade.loadFriends();
        const QVariantMap answer = co_await std::move(fetch);
        if (!alive) co_return;
        if (exactlyTrue(answer.value(QStringLiteral("success"))) &&
            answer.value(QStringLiteral("data")).typeId() == QMetaType::QVariantList) {
            friends = answer.value(QStringLiteral("data")).toList();
        }
    }
    std::optional<QVariantMap> found;
    for (const QVariant& v : friends) {
        const QVariantMap f = v.toMap();
        // "userId" goes first because "id" in a friend map can be the friendship's id; "id" serves
        // only for maps without a user id.
        QString id = cardText(f, "userId");
        if (id.isEmpty()) id = cardText(f, "id");
        if (id == user) {
            found = f;
            break;
        }
    }
    isFriend_ = found.has_value();
    if (found) {
        if (username_.isEmpty()) username_ = cardText(*found, "username");
        // A failed check does not undo isFriend_: conversationId_ just stays unset and chatArgs()
        // falls back to the user id.
        auto check = facade.checkFriend(user);
        const QVariantMap answer = co_await std::move(check);
        if (!alive) co_return;
        if (cardAnswered(answer)) {
            const QString conversation = cardText(answer.value(QStringLiteral("data")).toMap(), "conversationId");
            if (!conversation.isEmpty()) conversationId_ = conversation;
        }
    }
    if (username_.isEmpty()) {
        auto profile = facade.getUserProfile(user);
        const QVariantMap answer = co_await std::move(profile);
        if (!alive) co_return;
        if (cardAnswered(answer)) username_ = cardText(answer.value(QStringLiteral("data")).toMap(), "username");
    }
    loading_ = false;
    Q_EMIT changed();
}

void CardProfileState::sendFriendRequest(const QString& message) {
    spawn(sendRequest(message.trimmed()), QStringLiteral("card friend request"));
}

// message is taken by value: it lives in the coroutine's frame, while the trimmed text that
// sendFriendRequest() passes is gone after the first suspension.
QCoro::Task<void> CardProfileState::sendRequest(QString message) {
    QPointer<CardProfileState> alive(this);
    // A card without a user: there is no one to ask.
    if (userId().isEmpty() || sending_) co_return;
    // Set before the first suspension, so a second tap during the request ends at the test above
    // and sends nothing.
    sending_ = true;
    Q_EMIT changed();
    const FriendFacade facade(api_);
    auto send = facade.sendRequest(userId(), message, std::nullopt,
                                   cardMessageId_.isEmpty() ? std::nullopt : std::optional<QString>(cardMessageId_));
    const QVariantMap answer = co_await std::move(send);
    if (!alive) co_return;
    // Cleared on success and on failure alike, before the toast, so that the user can try again
    // after an error.
    sending_ = false;
    Q_EMIT changed();
    if (exactlyTrue(answer.value(QStringLiteral("success")))) {
        Q_EMIT toastRequested(QStringLiteral("好友请求已发送"), QStringLiteral("success"));
    } else {
        Q_EMIT toastRequested(userFacingResultMessage(answer, QStringLiteral("发送失败")), QStringLiteral("error"));
    }
}

// With conversation "c9" and user "u5", "id" and "conversationId" are "c9" and both peer keys are
// "u5"; with no conversation known all four are "u5".
QVariantMap CardProfileState::chatArgs() const {
    const QString id = conversationId_.value_or(userId());
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("conversationId"), id},
                       {QStringLiteral("peerId"), userId()},
                       {QStringLiteral("peerUserId"), userId()},
                       {QStringLiteral("name"), name()},
                       {QStringLiteral("avatar"), avatarUrl()},
                       {QStringLiteral("type"), isOfficial_ ? 2 : 0}};
}

bool CardProfileState::isGroup() const { return exactlyTrue(card_.value(QStringLiteral("isGroup"))); }

QString CardProfileState::title() const { return isGroup() ? QStringLiteral("群聊名片") : QStringLiteral("个人名片"); }

QString CardProfileState::name() const {
    const QString n = cardText(card_, "name");
    return n.isEmpty() ? QStringLiteral("未知") : n;
}

QString CardProfileState::avatarUrl() const { return cardText(card_, "avatarUrl"); }

QString CardProfileState::userId() const { return cardText(card_, "userId"); }

QString CardProfileState::shownId() const { return username_.isEmpty() ? userId() : username_; }

// The order decides. While loading, the other flags still hold their defaults and would give "add"
// for a friend. An official account gets "message" without being a friend.
QString CardProfileState::actionArea() const {
    if (loading_) return QStringLiteral("loading");
    if (isSelf_) return QStringLiteral("self");
    if (!isFriend_ && !isOfficial_) return QStringLiteral("add");
    return QStringLiteral("message");
}

}  // namespace qv
