#include "features/account/qml/account_ui.h"

#include <QJSEngine>

#include "core/base/spawn.h"
#include "features/account/forced_update_prompt.h"
#include "features/account/login_page_state.h"
#include "features/account/register_page_state.h"
#include "ui/shell/external_url.h"
#include "ui/shell/privacy_consent_page_state.h"

namespace qv {
namespace {

AccountUi::StateFactory& factorySlot() {
    static AccountUi::StateFactory factory;
    return factory;
}

AccountUi::RegisterStateFactory& registerFactorySlot() {
    static AccountUi::RegisterStateFactory factory;
    return factory;
}

QCoro::Task<void> openQuietly(QString url) {
    auto opening = ui::openExternalUrl(url);
    co_await std::move(opening);
}

}  // namespace

AccountUi& AccountUi::instance() {
    static AccountUi* ui = new AccountUi(nullptr);  // lives for the process
    return *ui;
}

AccountUi* AccountUi::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

AccountUi::AccountUi(QObject* parent) : QObject(parent) {}

QObject* AccountUi::createLoginPageState(QObject* owner) {
    LoginPageState* state = factorySlot() ? factorySlot()(owner) : new LoginPageState(owner);
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    state->start();
    return state;
}

QObject* AccountUi::createRegisterPageState(QObject* owner) {
    RegisterPageState* state = registerFactorySlot() ? registerFactorySlot()(owner) : new RegisterPageState(owner);
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

void AccountUi::openExternally(const QString& url) { spawn(openQuietly(url), QStringLiteral("open external url")); }

QObject* AccountUi::forcedUpdate() const { return &ForcedUpdatePrompt::instance(); }
QString AccountUi::userAgreementUrl() const { return ui::PrivacyConsentPageState::userAgreementUrl(); }
QString AccountUi::privacyPolicyUrl() const { return ui::PrivacyConsentPageState::privacyPolicyUrl(); }

void AccountUi::setStateFactory(StateFactory factory) { factorySlot() = std::move(factory); }
void AccountUi::setRegisterStateFactory(RegisterStateFactory factory) {
    registerFactorySlot() = std::move(factory);
}

}  // namespace qv
