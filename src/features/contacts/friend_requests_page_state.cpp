/*
 * Holds the state behind a friend requests screen: the pending and history lists, their loading
 * flags and the actions on a request. start() loads both lists and then subscribes to friend
 * events, each of which loads them again. Accept and reject go through FriendFacade; success leads
 * to a reload, failure to a toast with the lists left alone. The coroutines can outlive the
 * object, so each holds a QPointer and tests it after a wait before using a member. rowFor turns
 * the stored maps into display rows on demand.
 */
#include "features/contacts/friend_requests_page_state.h"

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "features/contacts/contacts_sections.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_results.h"
#include "features/contacts/friend_service.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

// Strict on type: a missing key or the text "true" counts as failure.
bool succeeded(const QVariantMap& result) {
    const QVariant s = result.value(QStringLiteral("success"));
    return s.typeId() == QMetaType::Bool && s.toBool();
}

QString text(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return isNullValue(v) ? QString() : toStringOrEmpty(v);
}

// Prefers the real-time client's user and falls back to the stored preference when that has no id.
// A store that throws gives an empty id, with which rowFor treats no request as the user's own.
QString signedInUserId() {
    if (const auto info = WsClient::instance().currentUserInfo()) {
        const QString id = text(*info, "id");
        if (!id.isEmpty()) {
            return id;
        }
    }
    try {
        return PreferencesBackend::instance().getString(QStringLiteral("userId")).value_or(QString());
    } catch (...) {
        return {};
    }
}

}  // namespace

// The signed-in id is looked up only when none is passed. With autoStart the first changed() is
// emitted inside the constructor, before a caller can connect to it; a caller that needs that
// signal passes false, connects and then calls start().
FriendRequestsPageState::FriendRequestsPageState(QObject* parent, ApiClient* api, QString currentUserId, bool autoStart)
    : QObject(parent), api_(api), currentUserId_(currentUserId.isEmpty() ? signedInUserId() : currentUserId) {
    if (autoStart) {
        start();
    }
}

FriendRequestsPageState::~FriendRequestsPageState() { QObject::disconnect(subscription_); }

void FriendRequestsPageState::start() {
    if (started_) {
        return;
    }
    // Set before anything else so that a repeated start() adds no second subscription, which would
    // double the reloads for each event.
    started_ = true;
    reload();
    subscription_ = FriendService::create(api_).onFriendEvent(this, [this](QVariantMap) { reload(); });
}

// The two loads are independent and each emits changed() when it finishes, so one list can appear
// before the other.
void FriendRequestsPageState::reload() {
    spawn(loadPending(), QStringLiteral("friend requests pending"));
    spawn(loadHistory(), QStringLiteral("friend requests history"));
}

void FriendRequestsPageState::accept(const QString& requestId) {
    spawn(acceptRequest(requestId), QStringLiteral("friend request accept"));
}

void FriendRequestsPageState::reject(const QString& requestId, bool permanent) {
    spawn(rejectRequest(requestId, permanent), QStringLiteral("friend request reject"));
}

QCoro::Task<void> FriendRequestsPageState::loadPending() {
    QPointer<FriendRequestsPageState> guard(this);
    // This part runs at the call itself, before the first suspension, so the page can show the
    // loading state at once.
    pendingLoading_ = true;
    Q_EMIT changed();
    FriendFacade facade(api_);
    auto load = facade.pendingRequests();
    const QVariantMap result = co_await std::move(load);
    if (!guard) {
        co_return;
    }
    pendingLoading_ = false;
    if (succeeded(result)) {
        // The list is replaced only on success; after a failure the earlier rows stay visible
        // beside the toast.
        pending_ = result.value(QStringLiteral("data")).toList();
    } else {
        Q_EMIT toastRequested(userFacingResultMessage(result, QStringLiteral("获取好友请求失败")),
                              QStringLiteral("error"));
    }
    Q_EMIT changed();
}

QCoro::Task<void> FriendRequestsPageState::loadHistory() {
    QPointer<FriendRequestsPageState> guard(this);
    historyLoading_ = true;
    Q_EMIT changed();
    FriendFacade facade(api_);
    auto load = facade.requestHistory();
    const QVariantMap result = co_await std::move(load);
    if (!guard) {
        co_return;
    }
    historyLoading_ = false;
    // A failed history load raises no toast: the old rows stay and only the loading flag drops.
    if (succeeded(result)) {
        history_ = result.value(QStringLiteral("data")).toList();
    }
    Q_EMIT changed();
}

QCoro::Task<void> FriendRequestsPageState::acceptRequest(QString requestId) {
    QPointer<FriendRequestsPageState> guard(this);
    ApiClient* api = api_;
    FriendFacade facade(api);
    QVariantMap result;
    try {
        auto acceptTask = facade.acceptRequest(requestId);
        result = co_await std::move(acceptTask);
    } catch (...) {
        // The facade lets exceptions through for this action, so they are turned into a failure
        // map here and share the toast path below.
        result = resultMapFromError(describeException(std::current_exception()));
    }
    if (!guard) {
        co_return;
    }
    if (!succeeded(result)) {
        Q_EMIT toastRequested(userFacingResultMessage(result, QStringLiteral("添加失败")), QStringLiteral("error"));
        co_return;
    }
    // The request is already accepted by now, so success is announced before the slower refresh. A
    // false answer from that refresh is not reported.
    Q_EMIT toastRequested(QStringLiteral("已添加好友"), QStringLiteral("success"));
    auto refresh = facade.refreshFriendList();
    co_await std::move(refresh);
    if (!guard) {
        co_return;
    }
    // Both tasks start when called and run side by side; the two awaits below only collect them.
    // Each load guards itself, so one test after both is enough here.
    auto pending = loadPending();
    auto history = loadHistory();
    co_await std::move(pending);
    co_await std::move(history);
    if (!guard) {
        co_return;
    }
    // Local listeners are told once both lists have been reloaded. The conversation list is then
    // requested only while the transport is connected; otherwise nothing is queued here.
    FriendService::create(api_).notifyConversationsChanged();
    if (transport_->isConnected()) {
        transport_->sendJson(QStringLiteral("{\"type\":\"v3_conversation_list\",\"limit\":20}"));
    }
}

QCoro::Task<void> FriendRequestsPageState::rejectRequest(QString requestId, bool permanent) {
    QPointer<FriendRequestsPageState> guard(this);
    FriendFacade facade(api_);
    QVariantMap result;
    try {
        auto rejectTask = facade.rejectRequest(requestId, permanent);
        result = co_await std::move(rejectTask);
    } catch (...) {
        result = resultMapFromError(describeException(std::current_exception()));
    }
    if (!guard) {
        co_return;
    }
    if (!succeeded(result)) {
        Q_EMIT toastRequested(userFacingResultMessage(result, QStringLiteral("拒绝失败")), QStringLiteral("error"));
        co_return;
    }
    // Success shows no toast. Unlike accepting, this adds no friend, so the friend list is not
    // refreshed.
    reload();
}

QVariantMap FriendRequestsPageState::rowFor(const QVariantMap& request, const QString& currentUserId) {
    // The empty test matters: without it an unknown user and a request lacking fromUserId would
    // compare equal, and the request would pass as the user's own.
    const bool isMine = !currentUserId.isEmpty() && text(request, "fromUserId") == currentUserId;
    QString name = text(request, "fromUserDisplayName");
    if (name.isEmpty()) {
        name = text(request, "fromUserUsername");
    }
    if (name.isEmpty()) {
        name = QStringLiteral("未知用户");
    }
    // The seed feeds just the placeholder avatar and is the other party's id: the receiver for an
    // own request, the sender otherwise.
    QString seed = text(request, isMine ? "toUserId" : "fromUserId");
    if (seed.isEmpty()) {
        seed = QStringLiteral("unknown");
    }
    QString avatar = text(request, "fromUserAvatarUrl");
    if (avatar.isEmpty()) {
        avatar = placeholderAvatarUrl(seed);
    }
    const QString message = text(request, "message");
    QString subtitle;
    // An own request always gets a subtitle, while a received one without a message keeps it
    // empty.
    if (isMine) {
        subtitle = message.isEmpty() ? QStringLiteral("我发出的申请") : QStringLiteral("我的申请: ") + message;
    } else if (!message.isEmpty()) {
        subtitle = QStringLiteral("附言: ") + message;
    }
    const int status = static_cast<int>(toIntOr(request.value(QStringLiteral("status")), 0));
    // statusKind: "buttons", or a chip "<colour>:<text>".
    QString chip;
    // 0 is still open, and only a received request offers buttons. 1 is accepted, 3 is refused for
    // good, and other values, such as 2 or an unknown one, share the grey refused chip. Status 3
    // gives "red:已被拒绝" on a request the user sent and "red:已永久拒绝" on one received.
    if (status == 0) {
        chip = isMine ? QStringLiteral("orange:等待验证") : QStringLiteral("buttons");
    } else if (status == 1) {
        chip = isMine ? QStringLiteral("green:已通过") : QStringLiteral("green:已添加");
    } else if (status == 3) {
        chip = isMine ? QStringLiteral("red:已被拒绝") : QStringLiteral("red:已永久拒绝");
    } else {
        chip = isMine ? QStringLiteral("grey:已被拒绝") : QStringLiteral("grey:已拒绝");
    }
    return {{QStringLiteral("id"), text(request, "id")},
            {QStringLiteral("isMine"), isMine},
            {QStringLiteral("name"), name},
            {QStringLiteral("avatar"), avatar},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("status"), status},
            {QStringLiteral("statusKind"), chip}};
}

// Rows are built anew at each call, in the order of the stored list. An entry that is not a map
// converts to an empty one and yields a row named 未知用户 with status 0.
QVariantList FriendRequestsPageState::pendingRows() const {
    QVariantList out;
    for (const QVariant& r : pending_) {
        out.append(rowFor(r.toMap(), currentUserId_));
    }
    return out;
}

QVariantList FriendRequestsPageState::historyRows() const {
    QVariantList out;
    for (const QVariant& r : history_) {
        // Uses the same builder as the pending rows, so a request that appears in both lists looks
        // alike in each.
        out.append(rowFor(r.toMap(), currentUserId_));
    }
    return out;
}

}  // namespace qv
