#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// Where the signed-in account's credentials are kept and named: the token
// and the user id in protected storage, the HTTP client's bearer token and
// the user of crash reports.
class CredentialStores {
public:
    virtual ~CredentialStores() = default;
    virtual QCoro::Task<void> writeToken(QString token) = 0;
    virtual QCoro::Task<void> writeUserId(QString userId) = 0;
    // The token and the user id removed from protected storage.
    virtual QCoro::Task<void> clearCredentials() = 0;
    virtual void setHttpToken(QString token) = 0;
    virtual void clearHttpToken() = 0;
    virtual void setCrashUser(QString id, std::optional<QString> username) = 0;
    virtual void clearCrashUser() = 0;
};

// The process's secure storage, HTTP client and crash reporting.
class ProcessCredentialStores final : public CredentialStores {
public:
    QCoro::Task<void> writeToken(QString token) override;
    QCoro::Task<void> writeUserId(QString userId) override;
    QCoro::Task<void> clearCredentials() override;
    void setHttpToken(QString token) override;
    void clearHttpToken() override;
    void setCrashUser(QString id, std::optional<QString> username) override;
    void clearCrashUser() override;
};

}  // namespace qv
