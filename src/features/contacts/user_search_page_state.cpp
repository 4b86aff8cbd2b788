/*
 * Runs a user search and keeps the raw hits, from which display rows are built whenever the page
 * reads them. search signals changed twice, once when the request starts and once when its outcome
 * is stored, and reports refusals and failures as toasts.
 */
#include "features/contacts/user_search_page_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/payload_readers.h"
#include "features/contacts/contacts_sections.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_results.h"
#include "features/contacts/profile_values.h"
#include "im/ws/ws_client.h"

namespace qv {

UserSearchPageState::UserSearchPageState(QObject* parent, ApiClient* api) : QObject(parent), api_(api) {}

void UserSearchPageState::runSearch(const QString& text) { spawn(search(text), QStringLiteral("user search")); }

QCoro::Task<void> UserSearchPageState::search(QString text) {
    QPointer<UserSearchPageState> alive(this);
    const QString keyword = text.trimmed();
    // Counted after trimming, so " a " has size 1 and is refused. Returning here leaves the
    // earlier results and flags as they were.
    if (keyword.size() < kMinKeyword) {
        Q_EMIT toastRequested(QStringLiteral("请输入至少2个字符"), QStringLiteral("info"));
        co_return;
    }
    searching_ = true;
    // Stays true from the first accepted search on, which lets the page tell "nothing found" from
    // "not searched yet".
    hasSearched_ = true;
    Q_EMIT changed();
    auto run = FriendFacade(api_).searchUsers(keyword);
    const QVariantMap answer = co_await std::move(run);
    if (!alive) {
        co_return;
    }
    searching_ = false;
    if (exactlyTrue(answer.value(QStringLiteral("success")))) {
        // The old hits stay visible until this point. Data that is not a list becomes an empty
        // one.
        results_ = answer.value(QStringLiteral("data")).toList();
    } else {
        results_.clear();
        Q_EMIT toastRequested(userFacingResultMessage(answer, QStringLiteral("搜索失败")), QStringLiteral("error"));
    }
    Q_EMIT changed();
}

QVariantList UserSearchPageState::resultRows() const {
    QVariantList rows;
    rows.reserve(results_.size());
    for (const QVariant& hit : results_) {
        // A hit that is not a map becomes an empty map and still gets a row, so rows and hits keep
        // the same count and order.
        rows.append(rowFor(hit.toMap()));
    }
    return rows;
}

// A hit with id "7", username "bob" and no other values gives name "bob", idLine "ID: bob" and the
// placeholder avatar for "7".
QVariantMap UserSearchPageState::rowFor(const QVariantMap& hit) {
    return QVariantMap{
        {QStringLiteral("user"), hit},
        {QStringLiteral("name"), chainText(hit, {"displayName", "username"}, QStringLiteral("未知用户"))},
        {QStringLiteral("idLine"), QStringLiteral("ID: ") + chainText(hit, {"username"})},
        {QStringLiteral("avatar"), chainText(hit, {"avatarUrl"}, placeholderAvatarUrl(chainText(hit, {"id"})))}};
}

// Read from the connection's user info on each call and not kept; empty while there is none.
QString UserSearchPageState::ownUsername() const {
    const auto info = WsClient::instance().currentUserInfo();
    return info ? chainText(*info, {"username"}) : QString();
}

}  // namespace qv
