/*
 * Turns requests from QML into started page states and opens or closes the pages around them. A
 * state factory takes its channel, stores or transport from the engine's page services, with null
 * objects standing in for most missing ones, and constructs the state with the page item as
 * parent. Inputs are set before start() is called, and groupPagesKeep() then marks the state as
 * C++ property before QML receives it. Loads that finish later hold shared services and a guarded
 * pointer to the state, so a page may close in between. The static functions at the end work on
 * the navigator, the detail pane and the clipboard instead.
 */
#include "features/groups/qml/group_pages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>

#include "features/groups/group_info_page_state.h"
#include "features/groups/group_join_requests_page_state.h"
#include "features/groups/group_members_page_state.h"
#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "features/groups/group_friends.h"
#include "features/groups/group_vocabulary.h"
#include "im/api/group_channel.h"
#include "ui/kit/chat_pages.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/kit/page_routes.h"
#include "ui/kit/page_services.h"

namespace qv::ui {

namespace {

// The page item owns the state (its parent); the garbage collector never.
template <class State>
State* groupPagesKeep(State* state) {
    // QML takes ownership of a parentless object returned from an invokable unless it is marked
    // like this. A state made with a null owner therefore stays alive until adopt() gives it a
    // page.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

// The table stays in the frame while it reads.
QCoro::Task<std::optional<QVariantMap>> groupPagesStoredRow(std::shared_ptr<ConversationStore> store,
                                                            QString conversationId) {
    auto row = store->getConversation(conversationId);
    auto found = co_await std::move(row);
    co_return found;
}

// The page may close while the friends load; the QPointer then reads null and the list is dropped.
// Both parameters are taken by value because the coroutine frame outlives the caller's
// temporaries.
QCoro::Task<void> groupPagesFillFriends(std::shared_ptr<GroupFriends> source, QPointer<CreateGroupPageState> state) {
    auto loading = loadGroupFriends(std::move(source));
    const QVariantList friends = co_await std::move(loading);
    if (state) state->setFriends(friends);
}

}  // namespace

GroupPages::GroupPages(PageServices* services, QObject* parent) : QObject(parent), services_(services) {}

// The QML engine calls this to make its singleton and owns the result, which is why no parent is
// passed.
GroupPages* GroupPages::create(QQmlEngine* engine, QJSEngine*) {
    return new GroupPages(PageServices::ofEngine(engine));
}

// The services are looked up on each call and the fallback is not kept, so services that appear
// later serve the next state made. services_ is a QPointer and reads null once they are destroyed,
// which leads to the same fallback.
std::shared_ptr<ChatTransport> GroupPages::transport() const {
    if (services_ && services_->transport) return services_->transport;
    return std::make_shared<NoChatTransport>();
}

// An engine without the services (a view shown alone) gets pages that
// hear nothing and send nothing.
std::shared_ptr<GroupChannel> GroupPages::groups() const {
    if (services_ && services_->groups) return services_->groups;
    return std::make_shared<NoGroupChannel>();
}

std::shared_ptr<GroupFriends> GroupPages::friends() const {
    if (services_ && services_->groupFriends) return services_->groupFriends;
    return std::make_shared<NoGroupFriends>();
}

std::shared_ptr<GroupStore> GroupPages::groupStore() const {
    if (services_ && services_->groupStore) return services_->groupStore;
    return std::make_shared<NoGroupStore>();
}

QString GroupPages::currentUserId() const {
    return services_ && services_->account ? services_->account->currentUserId() : QString();
}

GroupInfoPageState* GroupPages::infoState(QObject* owner, const QVariantMap& conversation) const {
    ConversationAccess conversations;
    if (services_) conversations = {services_->conversations, services_->conversationCommands};
    auto* state = new GroupInfoPageState(groups(), std::move(conversations), transport(), friends(), owner);
    GroupInfoPageState::ImagePicker picker;
    GroupAvatarUploader* uploader = nullptr;
    if (services_) {
        if (std::shared_ptr<FilePickers> pickers = services_->pickers) {
            // The lambda holds its own share of the pickers, so a picture dialog can still be
            // opened if the services let go of them. Without pickers the picker stays
            // default-constructed.
            picker = [pickers](QString title) { return pickers->pickPicture(std::move(title)); };
        }
        // A bare pointer without a share in ownership: the uploader has to stay alive for as long
        // as the state uses it.
        uploader = services_->groupAvatars.get();
    }
    state->setAvatarTools(std::move(picker), uploader);
    state->start(conversation, currentUserId());
    return groupPagesKeep(state);
}

GroupMembersPageState* GroupPages::membersState(QObject* owner, const QVariantMap& args) const {
    auto* state = new GroupMembersPageState(groups(), groupStore(), owner);
    state->setConversationId(args.value(QStringLiteral("conversationId")).toString());
    state->setIsManager(args.value(QStringLiteral("isManager")).toBool());
    state->setIsOwner(args.value(QStringLiteral("isOwner")).toBool());
    // A missing key gives 1 (ownerOnly), the default group_fields::addFriendMode() documents too.
    // A key that is present but not a number becomes 0 (everyone) through toInt().
    state->setAddFriendMode(args.value(QStringLiteral("addFriendMode"), 1).toInt());
    state->setMyUserId(currentUserId());
    state->start();
    return groupPagesKeep(state);
}

GroupJoinRequestsPageState* GroupPages::joinRequestsState(QObject* owner, const QString& conversationId) const {
    auto* state = new GroupJoinRequestsPageState(groups(), owner);
    state->start(conversationId);
    return groupPagesKeep(state);
}

GroupAnnouncementsPageState* GroupPages::announcementsState(QObject* owner, const QVariantMap& group) const {
    auto* state = new GroupAnnouncementsPageState(groups(), owner);
    std::shared_ptr<ConversationStore> store = services_ ? services_->conversations : nullptr;
    // groupPagesStoredRow() calls through the store without a null check, so a missing store has
    // to become a null object here.
    if (!store) store = std::make_shared<NoConversationStore>();
    state->start(group, currentUserId(), [store](QString id) { return groupPagesStoredRow(store, std::move(id)); });
    return groupPagesKeep(state);
}

GroupQrCodePageState* GroupPages::qrCodeState(QObject* owner, const QString& conversationId) const {
    auto* state = new GroupQrCodePageState(owner);
    state->start(conversationId);
    return groupPagesKeep(state);
}

CreateGroupPageState* GroupPages::createGroupState(QObject* owner) const {
    auto* state = new CreateGroupPageState(groups(), transport(), owner);
    state->start();
    // Spawned after start(), so setFriends() reaches a started state even if the load finishes
    // without suspending. The page is returned at once and shows its friends later.
    spawn(groupPagesFillFriends(friends(), QPointer<CreateGroupPageState>(state)),
          QStringLiteral("create group friends"));
    return groupPagesKeep(state);
}

GroupInviteLandingPageState* GroupPages::inviteLandingState(QObject* owner, const QString& code) const {
    // A missing store is passed on as null here, not as a null object as in announcementsState().
    auto* state = new GroupInviteLandingPageState(services_ ? services_->conversations : nullptr, owner);
    state->start(code);
    return groupPagesKeep(state);
}

SavedGroupsPageState* GroupPages::savedGroupsState(QObject* owner) const {
    auto* state = new SavedGroupsPageState(groupStore(), owner);
    state->start();
    return groupPagesKeep(state);
}

QObject* GroupPages::chatPage(const QVariantMap& args, bool inPane) const {
    return buildChatPage(services_ ? services_->chatPages.get() : nullptr, args, inPane);
}

QVariantMap GroupPages::savedGroupChatArgs(const QVariantMap& row) {
    const QString name = toStringOrEmpty(row.value(QStringLiteral("group_name")));
    QVariantMap args{{"id", toStringOrEmpty(row.value(QStringLiteral("id")))},
                     {"name", name.isEmpty() ? QStringLiteral("群聊") : name},
                     {"avatar", toStringOrEmpty(row.value(QStringLiteral("group_avatar")))},
                     {"type", 1}};
    // insert() replaces an existing key, so a column wins over the value prepared above. A row
    // with an empty group_name and a type of 2 gives the name "群聊" and type 2, not 1.
    for (auto it = row.cbegin(); it != row.cend(); ++it) args.insert(it.key(), it.value());
    return args;
}

void GroupPages::showInviteLanding(const QString& code) {
    QQuickItem* navigator = rootNavigatorItem();
    if (!navigator || code.isEmpty()) return;
    const QVariantMap properties{{QStringLiteral("code"), code}};
    // The method is found by name at run time, and QML functions with untyped parameters take
    // QVariant; that is why the URL and the transition are wrapped as well. A mismatch would fail
    // only when called, not when compiled.
    QMetaObject::invokeMethod(
        navigator, "pushPage",
        Q_ARG(QVariant,
              QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/Groups/GroupInviteLandingRoute.qml"))),
        Q_ARG(QVariant, QVariant(int(PageRoutes::SlideFade))), Q_ARG(QVariant, properties));
}

// A context inside a detail pane never reaches the navigator: clearing the pane removes the page
// and the chat together.
void GroupPages::closeWithChat(QQuickItem* context) {
    if (DetailPaneController* pane = DetailPane::maybeOf(context)) {
        pane->clear();
        return;
    }
    QQuickItem* navigator = nullptr;
    // Walks up from the parent to the nearest ancestor with a popPage() taking no arguments, so a
    // nested navigator is preferred to the root one.
    for (QQuickItem* item = context ? context->parentItem() : nullptr; item && !navigator; item = item->parentItem()) {
        if (item->metaObject()->indexOfMethod("popPage()") >= 0) navigator = item;
    }
    if (!navigator) navigator = rootNavigatorItem();
    if (!navigator) return;
    // The starting depth bounds the loop. From depth 3 it pops at guard 3 and guard 2 and stops
    // with one page left; if the depth still reads 3 after the first pop, the check below ends it.
    // A navigator without a depth property reads as 0 and is not popped.
    for (int guard = navigator->property("depth").toInt(); guard > 1; --guard) {
        QMetaObject::invokeMethod(navigator, "popPage");
        if (navigator->property("depth").toInt() >= guard) break;  // it does not pop
    }
}

bool GroupPages::copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    // setText() reports no result, so the text is read back to learn whether the clipboard took
    // it.
    return clipboard->text() == text;
}

}  // namespace qv::ui
