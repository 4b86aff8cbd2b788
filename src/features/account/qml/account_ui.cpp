/*
 * Builds the state objects behind the account pages and gives QML the signed-in user, logout,
 * external links and root navigation. Each factory collects its collaborators from the page
 * services found through the owner, or through the engine stored by create(), and puts a
 * stand-alone default where a service is absent. The finished state is kept under C++ ownership
 * and handed to the page. Actions without a page, such as logoutToLogin(), look services up with a
 * null owner and so depend on the stored engine.
 */
#include "features/account/qml/account_ui.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/sdk/preferences_store.h"
#include "features/account/account_file_store.h"
#include "features/account/account_lifecycle.h"
#include "features/account/account_server.h"
#include "features/account/account_security_states.h"
#include "features/account/device_sessions_page_state.h"
#include "features/account/edit_profile_page_state.h"
#include "features/account/login_page_state.h"
#include "features/account/register_page_state.h"
#include "im/ws/ws_client.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/kit/external_url.h"
#include "ui/kit/legal_documents.h"
#include "ui/kit/page_routes.h"
#include "ui/kit/page_services.h"

namespace qv {
namespace {

// The QML engine can claim an object returned from an invokable method and garbage-collect it.
// Marking it C++-owned leaves its deletion to the owner passed to the state's constructor.
template <typename State>
State* ownedByPage(State* state) {
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

// Both parameters are taken by value so that the coroutine frame keeps them alive after
// openExternally() has returned.
QCoro::Task<void> openQuietly(QString url, std::shared_ptr<ui::UrlOpener> opener) {
    auto opening = ui::openExternalUrl(url, std::move(opener));
    co_await std::move(opening);
}

}  // namespace

AccountUi& AccountUi::instance() {
    static AccountUi* ui = new AccountUi(nullptr);  // lives for the process
    return *ui;
}

// Called by the QML engine when it needs the singleton. An engine deletes the singletons it is
// given unless they are marked C++-owned, and this instance must survive its engines. With two
// engines the later call wins: lookups without an owner then use the second engine's services.
AccountUi* AccountUi::create(QQmlEngine* engine, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    instance().engine_ = engine;
    return &instance();
}

// The result may be null, so callers test it before they read a service from it.
ui::PageServices* AccountUi::servicesFor(const QObject* owner) const {
    ui::PageServices* services = ui::PageServices::of(owner);
    return services ? services : ui::PageServices::ofEngine(engine_);
}

// Never returns null: when the services or their shell are absent, the caller gets a new
// NoAccountShell. The server, device session and version lookups below follow the same pattern,
// which lets the factories pass the results on unchecked.
std::shared_ptr<AccountShell> AccountUi::shellFor(const QObject* owner) const {
    ui::PageServices* services = servicesFor(owner);
    if (services && services->accountShell) return services->accountShell;
    return std::make_shared<NoAccountShell>();
}

std::shared_ptr<AccountLifecycle> AccountUi::lifecycleFor(const QObject* owner) const {
    ui::PageServices* services = servicesFor(owner);
    if (services && services->accountLifecycle) return services->accountLifecycle;
    return processAccountLifecycle(std::make_shared<NoSessionStore>(), std::make_shared<NoSessionConnection>());
}

std::shared_ptr<AccountServer> AccountUi::accountServerFor(const QObject* owner) const {
    ui::PageServices* services = servicesFor(owner);
    if (services && services->accountServer) return services->accountServer;
    return std::make_shared<NoAccountServer>();
}

std::shared_ptr<DeviceSessionChannel> AccountUi::deviceSessionsFor(const QObject* owner) const {
    ui::PageServices* services = servicesFor(owner);
    if (services && services->deviceSessions) return services->deviceSessions;
    return std::make_shared<NoDeviceSessionChannel>();
}

std::shared_ptr<ProgramVersion> AccountUi::programVersionFor(const QObject* owner) const {
    ui::PageServices* services = servicesFor(owner);
    if (services && services->programVersion) return services->programVersion;
    return std::make_shared<NoProgramVersion>();
}

AccountUi::AccountUi(QObject* parent) : QObject(parent) {
    // currentUser() is a method and has no notify signal of its own, so QML needs this forwarded
    // signal to know when to call it again.
    connect(&WsClient::instance(), &WsClient::currentUserInfoChanged, this, &AccountUi::currentUserChanged);
}

// The state is complete and already C++-owned before start() runs, so whatever start() sets off
// works on a finished object.
LoginPageState* AccountUi::createLoginPageState(QObject* owner) {
    auto* state = new LoginPageState(accountServerFor(owner), programVersionFor(owner),
                                     SavedAccountsService::instance(), lifecycleFor(owner), shellFor(owner), owner);
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    state->start();
    return state;
}

// Unlike the login state, this one is not started here: its version text stays empty until the
// page calls loadAppVersion().
RegisterPageState* AccountUi::createRegisterPageState(QObject* owner) {
    auto* state =
        new RegisterPageState(accountServerFor(owner), programVersionFor(owner), RegisterConfig::instance(), owner);
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

DeviceSessionsPageState* AccountUi::createDeviceSessionsPageState(QObject* owner) {
    auto* state = ownedByPage(new DeviceSessionsPageState(deviceSessionsFor(owner), Clock::instance(), owner));
    state->start();
    return state;
}

ChangePasswordPageState* AccountUi::createChangePasswordPageState(QObject* owner) {
    return ownedByPage(new ChangePasswordPageState(accountServerFor(owner), owner));
}

// The dialog's sign-out step is built over the same lifecycle and shell lookups that
// logoutToLogin() uses, but resolved through the dialog's owner.
DeleteAccountDialogState* AccountUi::createDeleteAccountDialogState(QObject* owner) {
    return ownedByPage(new DeleteAccountDialogState(
        accountServerFor(owner), std::make_shared<ShellAccountSignOut>(lifecycleFor(owner), shellFor(owner)), owner));
}

// The three profile services fall back one by one. If the page services hold a cache but no
// uploader, the real cache is used together with a NoAvatarUploader.
EditProfilePageState* AccountUi::createEditProfilePageState(QObject* owner, const QVariantMap& user, bool wideLayout) {
    ui::PageServices* services = servicesFor(owner);
    std::shared_ptr<ProfileCache> cache = services ? services->profileCache : nullptr;
    std::shared_ptr<ProfileCommands> commands = services ? services->profileCommands : nullptr;
    std::shared_ptr<AvatarUploader> avatars = services ? services->avatarUploads : nullptr;
    if (!cache) cache = std::make_shared<NoProfileCache>();
    if (!commands) commands = std::make_shared<NoProfileCommands>();
    if (!avatars) avatars = std::make_shared<NoAvatarUploader>();
    auto* state = new EditProfilePageState(user, wideLayout, accountServerFor(owner), std::move(cache),
                                           std::move(commands), std::move(avatars), owner);
    // Connected before start(), so that an event emitted while the state is starting still reaches
    // it. With the state as receiver, Qt drops the connection when the state is destroyed.
    QObject::connect(&WsClient::instance(), &WsClient::userInfoEvent, state, &EditProfilePageState::onUserInfoEvent);
    state->start();
    return ownedByPage(state);
}

QVariantMap AccountUi::currentUser() const {
    // What the login cached, overlaid by what the server said last.
    QVariantMap user;
    PreferencesBackend& prefs = PreferencesBackend::instance();
    // An empty stored value is treated like a missing one, so these keys are either absent or hold
    // text.
    for (const char* key : {"userId", "username", "displayName", "avatarUrl"}) {
        if (const std::optional<QString> value = prefs.getString(QString::fromLatin1(key));
            value && !value->isEmpty()) {
            user.insert(QString::fromLatin1(key), *value);
        }
    }
    // The cached user id is offered under both names: a stored userId of "42" gives userId "42"
    // and id "42". This comes before the overlay, so an id sent by the server replaces the copy.
    if (user.contains(QStringLiteral("userId"))) {
        user.insert(QStringLiteral("id"), user.value(QStringLiteral("userId")));
    }
    // Merged key by key, not swapped as a whole. With a cached displayName "Ann" and avatarUrl
    // "a.png", server info holding only displayName "Bo" gives "Bo" and keeps "a.png". An empty
    // value from the server also overwrites the cached one.
    if (const std::optional<QVariantMap> info = WsClient::instance().currentUserInfo()) {
        for (auto it = info->cbegin(); it != info->cend(); ++it) {
            user.insert(it.key(), it.value());
        }
    }
    return user;
}

void AccountUi::logoutToLogin() {
    spawn(confirmLogoutToLogin(lifecycleFor(nullptr), shellFor(nullptr)), QStringLiteral("logout to login"));
}

void AccountUi::openExternally(const QString& url) {
    ui::PageServices* services = servicesFor(nullptr);
    std::shared_ptr<ui::UrlOpener> opener = ui::urlOpenerFor(services ? services->urlOpener : nullptr, nullptr);
    spawn(openQuietly(url, std::move(opener)), QStringLiteral("open external url"));
}

// The navigator's pushPage is found by name at run time, so the name, the number of arguments and
// their QVariant types must match it; the compiler checks none of this. Each argument is therefore
// wrapped in a QVariant, the route enum as an int. Without a root navigator the call does nothing.
void AccountUi::pushRootPage(const QVariant& page, const QVariantMap& properties) {
    if (QQuickItem* navigator = ui::rootNavigatorItem()) {
        QMetaObject::invokeMethod(navigator, "pushPage", Q_ARG(QVariant, page),
                                  Q_ARG(QVariant, QVariant(int(ui::PageRoutes::SlideFade))),
                                  Q_ARG(QVariant, QVariant(properties)));
    }
}

void AccountUi::popRootPage() {
    if (QQuickItem* navigator = ui::rootNavigatorItem()) {
        QMetaObject::invokeMethod(navigator, "popPage");
    }
}

// The null test on page matters: with no current item, a null page would otherwise compare equal
// and be reported as the top page.
bool AccountUi::isRootTopPage(QQuickItem* page) const {
    QQuickItem* navigator = ui::rootNavigatorItem();
    return navigator && page && navigator->property("currentItem").value<QQuickItem*>() == page;
}

QString AccountUi::userAgreementUrl() const { return ui::legalUserAgreementUrl(); }
QString AccountUi::privacyPolicyUrl() const { return ui::legalPrivacyPolicyUrl(); }

}  // namespace qv
