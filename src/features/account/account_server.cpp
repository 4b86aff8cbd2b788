/*
 * Carries out the account requests behind the AccountServer calls by passing them to the auth API
 * or to the account helpers, which answer with a result map. A second implementation contacts
 * nothing and reports each request as unsuccessful. The program's version and build are read from
 * the platform layer.
 */
#include "features/account/account_server.h"

#include "core/sdk/chat_sdk.h"
#include "features/account/account_lifecycle.h"
#include "platform/platform.h"

namespace qv {

QCoro::Task<QVariantMap> SdkAccountServer::login(QString username, QString password) {
    return loginForResult(std::move(username), std::move(password));
}

QCoro::Task<QVariantMap> SdkAccountServer::registerUser(AuthApi::Registration registration) {
    ChatSdk::instance();  // the guard: throws before any request goes out
    // api lives in this coroutine's frame, so awaiting here, instead of returning the task
    // directly, keeps it alive until the reply is in.
    auto api = AuthApi::create();
    auto reply = api.registerUser(std::move(registration));
    co_return co_await std::move(reply);
}

QCoro::Task<QVariantMap> SdkAccountServer::changePassword(QString newPassword, QString oldPassword) {
    ChatSdk::instance();
    // The order flips: this method takes the new password first, the helper the old one first. The
    // helper also updates the saved passwords once the server has accepted the change.
    auto reply = changePasswordAndUpdateSaved(oldPassword, newPassword);
    co_return co_await std::move(reply);
}

QCoro::Task<QVariantMap> SdkAccountServer::deleteAccount(QString password) {
    ChatSdk::instance();
    auto api = AuthApi::create();
    auto reply = api.deleteAccount(password);
    co_return co_await std::move(reply);
}

QCoro::Task<QVariantMap> SdkAccountServer::updateProfile(AuthApi::ProfileUpdate update) {
    auto request = updateMyProfile(std::move(update));
    co_return co_await std::move(request);
}

// The false is a real boolean, the type the account pages test for, so they treat the answer as a
// refusal.
QCoro::Task<QVariantMap> NoAccountServer::login(QString, QString) {
    co_return QVariantMap{{QStringLiteral("success"), false}};
}

QCoro::Task<QVariantMap> NoAccountServer::registerUser(AuthApi::Registration) {
    co_return QVariantMap{{QStringLiteral("success"), false}};
}

QCoro::Task<QVariantMap> NoAccountServer::changePassword(QString, QString) {
    co_return QVariantMap{{QStringLiteral("success"), false}};
}

QCoro::Task<QVariantMap> NoAccountServer::deleteAccount(QString) {
    co_return QVariantMap{{QStringLiteral("success"), false}};
}

QCoro::Task<QVariantMap> NoAccountServer::updateProfile(AuthApi::ProfileUpdate) {
    co_return QVariantMap{{QStringLiteral("success"), false}};
}

// Answers nothing when the executable carries no version information, so callers must handle the
// empty case.
std::optional<std::pair<QString, QString>> ExecutableProgramVersion::versionAndBuild() {
    const auto info = platform::Platform::instance().executable().version();
    if (!info) {
        return std::nullopt;
    }
    return std::make_pair(QString::fromStdString(info->version), QString::fromStdString(info->build));
}

}  // namespace qv
