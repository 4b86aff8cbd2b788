/*
 * Decides whether the peer of an open chat counts as a friend and records the answer in the
 * contact map. checkFriendship goes from cheap evidence to costly: a missing peer id or a match in
 * the local list settles it as true, and only otherwise is the server asked. A verdict from the
 * list or the server goes to both friendship_ and the map's isFriend key, and changed() tells the
 * page. checkCanMessagePeer reads that key from the map it is given, without asking again.
 */
#include "features/contacts/friend_check.h"

#include <QJsonDocument>
#include <QPointer>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_service.h"

namespace qv {
namespace {

// Log text for a value: maps and lists are written as compact JSON because QVariant::toString()
// gives an empty string for them.
QString shown(const QVariant& v) {
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) {
        return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
    }
    return v.isNull() ? QStringLiteral("null") : v.toString();
}

// The facade lives in this coroutine's frame, so the refresh can go on after the FriendCheck that
// started it is gone.
QCoro::Task<void> refreshInBackground(ApiClient* api) {
    FriendFacade facade(api);
    auto run = facade.refreshFriendList();
    co_await std::move(run);
}

}  // namespace

FriendCheck::FriendCheck(QVariantMap contact, QObject* parent, ApiClient* api)
    : QObject(parent), contact_(std::move(contact)), api_(api) {}

// Touches the map alone; friendship_ and the changed() signal are left to the caller.
void FriendCheck::setIsFriend(bool value) {
    QVariantMap copy = contact_;
    copy.insert(QStringLiteral("isFriend"), value);
    contact_ = copy;
}

std::optional<QString> FriendCheck::peerIdOf(const QVariantMap& contact) {
    for (const char* key : {"peerId", "peerUserId", "peer_user_id"}) {
        const QVariant v = contact.value(QLatin1String(key));
        // A key that is present but null or empty falls through to the next one: {"peerId": "",
        // "peerUserId": "u7"} gives "u7".
        if (!isNullValue(v) && !toStringOrEmpty(v).isEmpty()) {
            return toStringOrEmpty(v);
        }
    }
    return std::nullopt;
}

bool FriendCheck::checkCanMessagePeer(const QVariantMap& contact, const std::function<void(QString)>& showWarning) {
    const qint64 type = toIntOr(contact.value(QStringLiteral("type")));
    if (type == 1 || type == 2) {
        return true;
    }
    const QVariant isFriend = contact.value(QStringLiteral("isFriend"));
    // The type test keeps the answer strict: a missing key, the number 1 or the text "true" all
    // block sending.
    if (isFriend.typeId() == QMetaType::Bool && isFriend.toBool()) {
        return true;
    }
    ImLogger::instance().warn(QStringLiteral("FRIEND_CHECK"), QStringLiteral("not friend blocked send"));
    if (showWarning) {
        showWarning(kNotFriendWarning);
    }
    return false;
}

QCoro::Task<void> FriendCheck::checkFriendship(std::optional<QString> peerId) {
    // Becomes null if this object is destroyed during a wait, so it is tested after each co_await
    // before a member is touched.
    QPointer<FriendCheck> self(this);
    const QString peer = peerId.value_or(QString());
    consoleLog(QStringLiteral("[FriendCheck] START peerId=") + peer + QStringLiteral(", contact.type=") +
               shown(contact_.value(QStringLiteral("type"))) + QStringLiteral(", contact.keys=") +
               contact_.keys().join(QStringLiteral(", ")));
    if (peer.isEmpty()) {
        consoleLog(QStringLiteral("[FriendCheck] ABORT: peerId is null or empty, defaulting isFriend=true"));
        // Without an id nothing can be looked up, so the map is set to let sending pass. This path
        // emits no changed() and leaves friendship_ as it was.
        setIsFriend(true);
        co_return;
    }
    auto localTask = loadLocalFriends();
    const QVariantList local = co_await std::move(localTask);
    if (!self) {
        co_return;
    }
    consoleLog(QStringLiteral("[FriendCheck] local friends count=") + QString::number(local.size()));
    bool found = false;
    for (const QVariant& item : local) {
        const QVariantMap f = item.toMap();
        consoleLog(QStringLiteral("[FriendCheck]   friend: userId=") + shown(f.value(QStringLiteral("userId"))) +
                   QStringLiteral(", id=") + shown(f.value(QStringLiteral("id"))));
        // Compared as stored: a numeric id never equals the text id.
        const QVariant id =
            f.contains(QStringLiteral("userId")) ? f.value(QStringLiteral("userId")) : f.value(QStringLiteral("id"));
        // The id is chosen by the presence of the key: a row whose userId is null is not matched
        // through its id. The loop runs on after a match so that each row is logged.
        if (id.typeId() == QMetaType::QString && id.toString() == peer) {
            found = true;
        }
    }
    consoleLog(QStringLiteral("[FriendCheck] localFound=") +
               (found ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" for peerId=") + peer);
    if (found) {
        friendship_ = true;
        setIsFriend(true);
        Q_EMIT changed();
        consoleLog(QStringLiteral("[FriendCheck] RESULT: isFriend=true (local cache hit)"));
        co_return;
    }
    // Counted before the call, so checks that fail are included.
    ++serverChecks_;
    FriendFacade facade(api_);
    auto checkTask = facade.checkFriend(peer);
    const QVariantMap answer = co_await std::move(checkTask);
    if (!self) {
        co_return;
    }
    const QVariant data = answer.value(QStringLiteral("data"));
    consoleLog(QStringLiteral("[FriendCheck] API checkResult=") + shown(answer));
    consoleLog(QStringLiteral("[FriendCheck] checkData=") + shown(data) + QStringLiteral(", type=") +
               QString::fromLatin1(data.typeName() ? data.typeName() : "null"));
    const QVariant success = answer.value(QStringLiteral("success"));
    // A verdict needs success to be exactly true and data to be a map. {"success": true, "data":
    // {"isFriend": false}} withdraws the friendship, and so does a map without isFriend;
    // {"success": false} leaves both friendship_ and the contact map alone.
    if (success.typeId() == QMetaType::Bool && success.toBool() && data.typeId() == QMetaType::QVariantMap) {
        const QVariant isFriend = data.toMap().value(QStringLiteral("isFriend"));
        if (isFriend.typeId() == QMetaType::Bool && isFriend.toBool()) {
            friendship_ = true;
            setIsFriend(true);
            // The server confirmed a friend that the local list lacks, so the list is fetched
            // again. It is not awaited, so changed() below does not wait for it.
            spawn(refreshInBackground(api_), QStringLiteral("friend check refresh"));
            consoleLog(QStringLiteral("[FriendCheck] RESULT: isFriend=true (API confirmed)"));
        } else {
            friendship_ = false;
            setIsFriend(false);
            consoleLog(QStringLiteral("[FriendCheck] RESULT: isFriend=false (API denied)"));
        }
    } else {
        consoleLog(QStringLiteral("[FriendCheck] API call failed, keeping isFriend=") +
                   (friendship_ ? QStringLiteral("true") : QStringLiteral("false")));
    }
    Q_EMIT changed();
}

}  // namespace qv
