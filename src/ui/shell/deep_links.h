#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/kit/toasts.h"

namespace qv {
class WsClient;
}

namespace qv::ui {

enum class DeepLinkTarget { none, userInvite, groupInvite, incomingCall, customerService };

// What a link asks for: the target, its id (invite code, user id or room
// id) and the push-attribution uid the link carried ("binding_uid").
struct DeepLinkIntent {
    DeepLinkTarget target = DeepLinkTarget::none;
    std::optional<QString> id;
    std::optional<QString> bindingUid;

    bool operator==(const DeepLinkIntent&) const = default;
};

// Links longer than this are not looked at: target none, no binding uid.
inline constexpr int kDeepLinkMaxLength = 2048;
// Ids and binding uids longer than this, or holding anything but ASCII
// letters, digits and "-", "_", ".", "~", are refused: an id becomes part of
// a request and a page, and a link is outside input.
inline constexpr int kDeepLinkMaxIdLength = 128;

bool isIncomingCallLink(const std::optional<QUrl>& uri);
// The invite, group-invite and customer-service links of the application's
// schemes and of the web, and incoming-call links. An id that fails the id
// rule makes the intent target none; a binding uid that fails it is dropped.
DeepLinkIntent parseDeepLink(const QString& link);
bool isSafeDeepLinkId(const QString& id);

// What a link opens; the application binds it to the features.
class DeepLinkTargets {
public:
    virtual ~DeepLinkTargets() = default;
    // PushBindingApi.reportActive; started, not awaited.
    virtual void reportActive(QString bindingUid) = 0;
    // FriendFacade.getUserProfile: {success, data}.
    virtual QCoro::Task<QVariantMap> getUserProfile(QString userId) = 0;
    // Pushes the user's page on the root navigator (fills the ids first).
    virtual void showUserDetail(QVariantMap user, QString userId) = 0;
    // Pushes the group-invite landing page on the root navigator.
    virtual void showGroupInvite(QString code) = 0;
    // checkPendingCallWhenAuthenticated of the process's connection.
    virtual void checkPendingCall() = 0;
};

// Opens nothing: the link service's targets until the application hands
// its own, and those of tests that dispatch no link.
class NoDeepLinkTargets final : public DeepLinkTargets {
public:
    void reportActive(QString) override {}
    QCoro::Task<QVariantMap> getUserProfile(QString userId) override;
    void showUserDetail(QVariantMap, QString) override {}
    void showGroupInvite(QString) override {}
    void checkPendingCall() override {}
};

// Starts what the intent asks for; returns at once.
void dispatchDeepLink(const DeepLinkIntent& intent, std::shared_ptr<DeepLinkTargets> targets);
QCoro::Task<void> openUserInvite(QString userId, std::shared_ptr<DeepLinkTargets> targets);

// The connection as the pending-call check sees it.
class PendingCallConnection {
public:
    virtual ~PendingCallConnection() = default;
    virtual bool isAuthenticated() = 0;
    virtual void sendCheckPendingCall() = 0;
    // listener runs after each authentication until the answered
    // connection is cut; it dies with the connection.
    virtual QMetaObject::Connection onAuthSuccess(std::function<void()> listener) = 0;
};
// A WebSocket client as the pending-call check sees it; a listener dies
// with the client.
class WsPendingCallConnection final : public PendingCallConnection {
public:
    explicit WsPendingCallConnection(WsClient& ws) : ws_(ws) {}
    bool isAuthenticated() override;
    void sendCheckPendingCall() override;
    QMetaObject::Connection onAuthSuccess(std::function<void()> listener) override;

private:
    WsClient& ws_;
};
// At once when authenticated; else once, right after the next auth success.
void checkPendingCallWhenAuthenticated(std::shared_ptr<PendingCallConnection> connection);

// The links of the application: the one it was started with and those
// received while it runs, each parsed.
class DeepLinkService : public QObject {
    Q_OBJECT

public:
    static DeepLinkService& instance();
    using QObject::QObject;

    // What the links open: the application's, handed once by its wiring;
    // until then nothing.
    void attach(std::shared_ptr<DeepLinkTargets> targets);
    // Starts what the intent asks for with those targets.
    void dispatch(const DeepLinkIntent& intent);

    void setLaunchLink(std::optional<QString> link) { launchLink_ = std::move(link); }
    std::optional<DeepLinkIntent> initialIntent() const;
    // A link that arrived while running (a forwarded start, a scheme call).
    void receiveLink(const QString& link);
    // The first argument that looks like a link of ours (a scheme of the
    // application or a web address), else nothing.
    static std::optional<QString> launchLinkFromArguments(const QStringList& arguments);

Q_SIGNALS:
    void intentReceived(const qv::ui::DeepLinkIntent& intent);

private:
    std::optional<QString> launchLink_;
    std::shared_ptr<DeepLinkTargets> targets_ = std::make_shared<NoDeepLinkTargets>();
};

// The red-packet claim notice: "<claimer> 领取了你的红包(<amount> 积分)".
// Nothing for other wallet events.
std::optional<QString> redPacketClaimNotice(const QVariantMap& walletEvent);

// The application's links as the root view hears them: the intent of the
// link it was started with, those of links received while it runs, and
// the start of what one asks for.
class DeepLinks {
public:
    virtual ~DeepLinks() = default;
    virtual std::optional<DeepLinkIntent> initialIntent() = 0;
    // For the life of ctx; the answer is invalid when nothing will arrive.
    virtual QMetaObject::Connection subscribeIntents(QObject* ctx, std::function<void(DeepLinkIntent)> listener) = 0;
    virtual void dispatch(DeepLinkIntent intent) = 0;
};

// The links of a link service, dispatched to its targets.
class ServiceDeepLinks final : public DeepLinks {
public:
    explicit ServiceDeepLinks(DeepLinkService& links) : links_(links) {}
    std::optional<DeepLinkIntent> initialIntent() override { return links_.initialIntent(); }
    QMetaObject::Connection subscribeIntents(QObject* ctx, std::function<void(DeepLinkIntent)> listener) override;
    void dispatch(DeepLinkIntent intent) override { links_.dispatch(intent); }

private:
    DeepLinkService& links_;
};

// No links (a root view with no services installed): none at launch,
// none arriving.
class NoDeepLinks final : public DeepLinks {
public:
    std::optional<DeepLinkIntent> initialIntent() override { return std::nullopt; }
    QMetaObject::Connection subscribeIntents(QObject*, std::function<void(DeepLinkIntent)>) override { return {}; }
    void dispatch(DeepLinkIntent) override {}
};

// Whether someone is signed in, as the shell shows it, and its changes:
// true once a sign-in has asked for the home shell, false when the login
// page comes back.
class SignInSession {
public:
    virtual ~SignInSession() = default;
    virtual bool signedIn() = 0;
    // For the life of ctx; the answer is invalid when nothing will arrive.
    virtual QMetaObject::Connection subscribeChanges(QObject* ctx, std::function<void(bool signedIn)> listener) = 0;
};

// The process's shell controller's two requests.
class ShellSignInSession final : public SignInSession {
public:
    bool signedIn() override;
    QMetaObject::Connection subscribeChanges(QObject* ctx, std::function<void(bool)> listener) override;
};

// Nobody signs in (a root view with no services installed): a link is
// kept, never dispatched.
class NoSignInSession final : public SignInSession {
public:
    bool signedIn() override { return false; }
    QMetaObject::Connection subscribeChanges(QObject*, std::function<void(bool)>) override { return {}; }
};

// The wallet events of the connection (transfers, red packets and their
// claims), each as its event map.
class WalletEvents {
public:
    virtual ~WalletEvents() = default;
    // For the life of ctx; the answer is invalid when nothing will arrive.
    virtual QMetaObject::Connection subscribe(QObject* ctx, std::function<void(QVariantMap event)> listener) = 0;
};

// Those of a WebSocket client.
class WsWalletEvents final : public WalletEvents {
public:
    explicit WsWalletEvents(WsClient& ws) : ws_(ws) {}
    QMetaObject::Connection subscribe(QObject* ctx, std::function<void(QVariantMap)> listener) override;

private:
    WsClient& ws_;
};

// No connection (a root view with no services installed): nothing arrives.
class NoWalletEvents final : public WalletEvents {
public:
    QMetaObject::Connection subscribe(QObject*, std::function<void(QVariantMap)>) override { return {}; }
};

// The root view's listeners of outside triggers: deep links (the launch
// link once, then every received one) and the red-packet claim notices of
// the wallet events, shown as toasts. They live as long as the root view.
//
// Every page a link opens asks the server as the signed-in user, so a link
// that comes while no one is signed in (the launch link meets the login
// page) is kept, the newest in place of an older one, and dispatched once
// the sign-in has shown the home shell.
class AppRootState : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    // Made in QML: the services of its engine at start() (the no-op ones
    // where none is installed), the application's toast.
    explicit AppRootState(QObject* parent = nullptr);
    AppRootState(std::shared_ptr<DeepLinks> links, std::shared_ptr<WalletEvents> wallet,
                 std::shared_ptr<SignInSession> session, std::shared_ptr<Toasts> toasts, QObject* parent = nullptr);

    // Once: the launch link, then the subscriptions.
    Q_INVOKABLE void start();

private:
    void handle(const DeepLinkIntent& intent);

    std::shared_ptr<DeepLinks> links_;
    std::shared_ptr<WalletEvents> wallet_;
    std::shared_ptr<SignInSession> session_;
    std::shared_ptr<Toasts> toasts_;
    bool started_ = false;
    std::optional<DeepLinkIntent> held_;
};

}  // namespace qv::ui

Q_DECLARE_METATYPE(qv::ui::DeepLinkIntent)
