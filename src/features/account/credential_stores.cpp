#include "features/account/credential_stores.h"

#include "core/boot/crash_reporting.h"
#include "core/net/api_client.h"
#include "core/sdk/secure_storage.h"

namespace qv {

// The storage calls are synchronous; as tasks their failures are the
// task's, which the lifecycle's steps catch one by one.
QCoro::Task<void> ProcessCredentialStores::writeToken(QString token) {
    SecureStorage::instance().writeToken(token);
    co_return;
}

QCoro::Task<void> ProcessCredentialStores::writeUserId(QString userId) {
    SecureStorage::instance().writeUserId(userId);
    co_return;
}

QCoro::Task<void> ProcessCredentialStores::clearCredentials() {
    SecureStorage::instance().clear();
    co_return;
}

void ProcessCredentialStores::setHttpToken(QString token) { ApiClient::instance().setToken(token); }

void ProcessCredentialStores::clearHttpToken() { ApiClient::instance().clearToken(); }

void ProcessCredentialStores::setCrashUser(QString id, std::optional<QString> username) {
    CrashReporting::setUser(id, username, std::nullopt);
}

void ProcessCredentialStores::clearCrashUser() { CrashReporting::clearUser(); }

}  // namespace qv
