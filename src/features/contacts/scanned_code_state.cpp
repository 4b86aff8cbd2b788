/*
 * Classifies a scanned text through ScannedCodeRoute and publishes the result for the page. Only a
 * user invite needs the server: start then runs lookUpUser, which fills user_ or raises an error
 * toast. Both announce their new values with changed() once these are set.
 */
#include "features/contacts/scanned_code_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_results.h"
#include "features/contacts/scanned_code_route.h"

namespace qv {

ScannedCodeState::ScannedCodeState(QObject* parent, ApiClient* api) : QObject(parent), api_(api) {}

void ScannedCodeState::start(const QString& scanned) {
    if (started_) {
        return;
    }
    started_ = true;
    const ScannedCodeRoute route = ScannedCodeRoute::of(scanned);
    kind_ = route.kindName();
    value_ = route.value;
    title_ = route.title;
    if (route.kind == ScannedCodeRoute::Kind::userInvite) {
        // Set before the spawn, because a lookup that finished at once would otherwise have its
        // false overwritten.
        loading_ = true;
        spawn(lookUpUser(value_), QStringLiteral("scanned user"));
    }
    Q_EMIT changed();
}

QCoro::Task<void> ScannedCodeState::lookUpUser(QString userId) {
    QPointer<ScannedCodeState> alive(this);
    auto lookup = FriendFacade(api_).getUserProfile(userId);
    const QVariantMap answer = co_await std::move(lookup);
    if (!alive) {
        co_return;
    }
    loading_ = false;
    const QVariant data = answer.value(QStringLiteral("data"));
    if (exactlyTrue(answer.value(QStringLiteral("success"))) && data.typeId() == QMetaType::QVariantMap) {
        user_ = ensureUserMapIds(data.toMap(), userId);
    } else {
        // After a failed lookup kind_ is still "user" and user_ is left as it was.
        Q_EMIT toastRequested(userFacingResultMessage(answer, QStringLiteral("用户不存在")), QStringLiteral("error"));
    }
    Q_EMIT changed();
}

}  // namespace qv
