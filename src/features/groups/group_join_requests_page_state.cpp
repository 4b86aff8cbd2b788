/*
 * Shows the pending join requests of one group, fed by group events. start() asks for the list and
 * subscribes, onGroupEvent() replaces the rows when the response arrives, and approve() and
 * reject() only send the decision. The open flag set by start() and cleared by close() gates all
 * three.
 */
#include "features/groups/group_join_requests_page_state.h"

#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "im/api/group_channel.h"

namespace qv {

GroupJoinRequestsPageState::GroupJoinRequestsPageState(std::shared_ptr<GroupChannel> groups, QObject* parent)
    : QObject(parent), groups_(std::move(groups)) {}

void GroupJoinRequestsPageState::start(const QString& conversationId) {
    // Without the SDK the page stays closed, so later approve() and reject() calls do nothing.
    if (!ChatSdk::isInitialized()) return;
    conversationId_ = conversationId;
    open_ = true;
    groups_->requestJoinRequests(conversationId_);
    subscription_ = groups_->onGroupEvent(this, [this](const QVariantMap& e) { onGroupEvent(e); });
}

void GroupJoinRequestsPageState::close() {
    open_ = false;
    QObject::disconnect(subscription_);
}

void GroupJoinRequestsPageState::onGroupEvent(const QVariantMap& event) {
    if (!open_) return;
    const QString type = event.value("type").toString();
    if (type == QLatin1String("join_requests_response")) {
        // Another group's list (its info page asks as well) is not ours; an
        // answer that names no group is taken as ours.
        const QString conv = toStringOrEmpty(event.value("conversationId"));
        if (!conv.isEmpty() && conv != conversationId_) return;
        const QVariant data = event.value("data");
        // A response without a list leaves the rows already shown untouched.
        if (data.typeId() != QMetaType::QVariantList) return;
        // Collected apart and then assigned whole, so the new answer replaces the old rows instead
        // of adding to them; entries that are not objects are dropped.
        QVariantList list;
        for (const QVariant& v : data.toList()) {
            if (v.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap r = v.toMap();
            list.append(QVariantMap{{"requestId", toStringOrEmpty(r.value("requestId"))},
                                    {"applicantName", toStringOrEmpty(r.value("applicantName"))},
                                    {"applicantAvatar", toStringOrEmpty(r.value("applicantAvatar"))},
                                    {"message", toStringOrEmpty(r.value("message"))}});
        }
        requests_ = list;
        Q_EMIT changed();
    } else if (type == QLatin1String("group_approve_join_success") ||
               type == QLatin1String("group_reject_join_success")) {
        // The rows are not edited here; the list is requested again and its response goes through
        // the branch above.
        groups_->requestJoinRequests(conversationId_);
    }
}

void GroupJoinRequestsPageState::approve(const QString& requestId) {
    if (open_) groups_->approveJoin(requestId);
}

void GroupJoinRequestsPageState::reject(const QString& requestId) {
    if (open_) groups_->rejectJoin(requestId);
}

}  // namespace qv
