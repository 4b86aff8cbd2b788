#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

#include "features/account/account_security_states.h"
#include "features/account/device_sessions_page_state.h"
#include "features/account/edit_profile_page_state.h"
#include "features/account/login_page_state.h"
#include "features/account/register_page_state.h"

class QQmlEngine;
class QJSEngine;

namespace qv::ui {
class PageServices;
}

namespace qv {

// What the account views reach from QML: a login page's state, the forced
// update prompt, the legal documents' addresses and the external opener.
class AccountUi : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString userAgreementUrl READ userAgreementUrl CONSTANT)
    Q_PROPERTY(QString privacyPolicyUrl READ privacyPolicyUrl CONSTANT)

public:
    static AccountUi& instance();
    static AccountUi* create(QQmlEngine*, QJSEngine*);
    explicit AccountUi(QObject* parent);

    // A new state owned by owner (the page), started.
    Q_INVOKABLE qv::LoginPageState* createLoginPageState(QObject* owner);
    // A new registration state owned by owner (the page).
    Q_INVOKABLE qv::RegisterPageState* createRegisterPageState(QObject* owner);
    // The account pages of the settings: each state owned by its page.
    Q_INVOKABLE qv::DeviceSessionsPageState* createDeviceSessionsPageState(QObject* owner);
    Q_INVOKABLE qv::ChangePasswordPageState* createChangePasswordPageState(QObject* owner);
    Q_INVOKABLE qv::DeleteAccountDialogState* createDeleteAccountDialogState(QObject* owner);
    Q_INVOKABLE qv::EditProfilePageState* createEditProfilePageState(QObject* owner, const QVariantMap& user,
                                                                     bool wideLayout);
    // The signed-in user as the server last described it (the connection's
    // user info), else what the preferences cached at login; empty when
    // nobody is signed in.
    Q_INVOKABLE QVariantMap currentUser() const;
    // The settings' confirmed "退出账号".
    Q_INVOKABLE void logoutToLogin();
    Q_INVOKABLE void openExternally(const QString& url);
    // The pages shown before sign-in (registration, the legal documents)
    // open on and leave the root navigator, whatever pane asked.
    Q_INVOKABLE void pushRootPage(const QVariant& page, const QVariantMap& properties = {});
    Q_INVOKABLE void popRootPage();
    Q_INVOKABLE bool isRootTopPage(QQuickItem* page) const;

    QString userAgreementUrl() const;
    QString privacyPolicyUrl() const;

Q_SIGNALS:
    void currentUserChanged();

private:
    // The account shell of the page services of owner's engine, else of the
    // engine that last asked for this singleton; none shows nothing.
    std::shared_ptr<AccountShell> shellFor(const QObject* owner) const;
    // The page services of owner's engine, else of the engine this
    // singleton was made for; null when neither has them.
    ui::PageServices* servicesFor(const QObject* owner) const;
    // The session lifecycle of the page services; none: one over the
    // process's own records that opens no connection or store.
    std::shared_ptr<AccountLifecycle> lifecycleFor(const QObject* owner) const;
    std::shared_ptr<AccountServer> accountServerFor(const QObject* owner) const;
    std::shared_ptr<ProgramVersion> programVersionFor(const QObject* owner) const;
    std::shared_ptr<DeviceSessionChannel> deviceSessionsFor(const QObject* owner) const;

    QPointer<QQmlEngine> engine_;
};

}  // namespace qv
