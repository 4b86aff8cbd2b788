/*
 * Makes the states behind the group pages: each opener creates one as a child of the given owner,
 * feeds it its arguments, starts it and returns it already running. The openers that need the
 * signed-in user ask currentUserId() at that moment, so the provider has to be bound before the
 * first such page opens.
 */
#include "ui/groups/group_pages.h"

#include <QQmlEngine>

#include "features/groups/group_info_page_state.h"
#include "features/groups/group_join_requests_page_state.h"
#include "features/groups/group_members_page_state.h"
#include "im/api/im_api.h"

namespace qv::ui {

namespace {

// The page item owns the state (its parent); the garbage collector never.
template <class State>
State* groupPagesKeep(State* state) {
    // Without this, QML could claim a returned object that has no parent, as when owner is null,
    // and collect it while in use.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

// The facade stays in the frame while its hook runs.
QCoro::Task<std::optional<QVariantMap>> groupPagesStoredRow(QString conversationId) {
    const ConversationStoreApi api = ConversationStoreApi::fromHooks();
    auto row = api.store.getConversation(conversationId);
    auto found = co_await std::move(row);
    co_return found;
}

std::function<QString()>& groupPagesUserIdProvider() {
    // Built on first use, so binding does not depend on the order in which static objects are
    // initialised.
    static std::function<QString()> provider;
    return provider;
}

}  // namespace

void GroupPages::setCurrentUserIdProvider(std::function<QString()> provider) {
    groupPagesUserIdProvider() = std::move(provider);
}

QString GroupPages::currentUserId() {
    const auto& provider = groupPagesUserIdProvider();
    // Calling an empty std::function throws, so an unbound provider yields an empty id instead.
    return provider ? provider() : QString();
}

GroupInfoPageState* GroupPages::infoState(QObject* owner, const QVariantMap& conversation) const {
    auto* state = new GroupInfoPageState(owner);
    state->start(conversation, currentUserId());
    return groupPagesKeep(state);
}

GroupMembersPageState* GroupPages::membersState(QObject* owner, const QVariantMap& args) const {
    auto* state = new GroupMembersPageState(owner);
    state->setConversationId(args.value(QStringLiteral("conversationId")).toString());
    state->setIsManager(args.value(QStringLiteral("isManager")).toBool());
    state->setIsOwner(args.value(QStringLiteral("isOwner")).toBool());
    // The default of 1 applies only when the key is missing; a value that does not convert to a
    // number gives 0. The flags above fall back to false.
    state->setAddFriendMode(args.value(QStringLiteral("addFriendMode"), 1).toInt());
    state->setMyUserId(currentUserId());
    state->start();
    return groupPagesKeep(state);
}

GroupJoinRequestsPageState* GroupPages::joinRequestsState(QObject* owner, const QString& conversationId) const {
    auto* state = new GroupJoinRequestsPageState(owner);
    state->start(conversationId);
    return groupPagesKeep(state);
}

GroupAnnouncementsPageState* GroupPages::announcementsState(QObject* owner, const QVariantMap& group) const {
    auto* state = new GroupAnnouncementsPageState(owner);
    // The row lookup is passed as a function and not run here, so opening the page does not wait
    // for the store.
    state->start(group, currentUserId(), groupPagesStoredRow);
    return groupPagesKeep(state);
}

GroupQrCodePageState* GroupPages::qrCodeState(QObject* owner, const QString& conversationId) const {
    auto* state = new GroupQrCodePageState(owner);
    state->start(conversationId);
    return groupPagesKeep(state);
}

}  // namespace qv::ui
