/*
 * Fetches a group's QR id and joins it to a web origin to form the invite link. start() fixes the
 * origin and shows the loading state before it spawns the request; the coroutine then stores
 * either the id or the error and signals once more.
 */
#include "features/groups/group_qr_code_page_state.h"

#include <QUrl>

#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "features/groups/group_invite_service.h"

namespace qv {

QString webOriginOf(const QString& url) {
    return QUrl(url)
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

GroupQrCodePageState::GroupQrCodePageState(QObject* parent) : QObject(parent) {}

GroupQrCodePageState::~GroupQrCodePageState() { *alive_ = false; }

void GroupQrCodePageState::start(const QString& conversationId, const QString& webOrigin) {
    origin_ = webOrigin.isEmpty() ? webOriginOf(defaultApiBaseUrl()) : webOrigin;
    isLoading_ = true;
    errorText_.clear();
    Q_EMIT changed();
    spawn(loadQrCode(conversationId), QStringLiteral("group qr id"));
}

QCoro::Task<void> GroupQrCodePageState::loadQrCode(QString conversationId) {
    // This copy shares the flag and outlives the page, so the test after the await touches no
    // member of a destroyed object.
    const std::shared_ptr<bool> alive = alive_;
    auto call = createGroupInviteService().requireGroupQrId(conversationId);
    const auto outcome = co_await std::move(call);
    if (!*alive) co_return;
    isLoading_ = false;
    if (outcome.ok()) {
        qrGroupId_ = *outcome.value;
    } else {
        errorText_ = outcome.error;
    }
    Q_EMIT changed();
}

QString GroupQrCodePageState::inviteLink() const {
    // Stays empty until an id is known, so no link without an id is shown.
    if (qrGroupId_.isEmpty()) return {};
    return origin_ + QStringLiteral("/invitegroup?=") + qrGroupId_;
}

}  // namespace qv
