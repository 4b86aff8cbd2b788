#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "features/account/auth_api.h"

namespace qv {

// The account's calls to the server that the account pages make. Each
// answers the server's result map ({success, message, ...}).
class AccountServer {
public:
    virtual ~AccountServer() = default;
    // The sign-in; a failure of the transport is a map too, not a throw.
    virtual QCoro::Task<QVariantMap> login(QString username, QString password) = 0;
    virtual QCoro::Task<QVariantMap> registerUser(AuthApi::Registration registration) = 0;
    // The signed-in account's password; the passwords the login picker
    // saved for it follow the change.
    virtual QCoro::Task<QVariantMap> changePassword(QString newPassword, QString oldPassword) = 0;
    virtual QCoro::Task<QVariantMap> deleteAccount(QString password) = 0;
    // The signed-in user's own profile (only the fields set are sent).
    virtual QCoro::Task<QVariantMap> updateProfile(AuthApi::ProfileUpdate update) = 0;
};

// What follows the deletion of the signed-in account on this device: its
// session ends and the login page is left.
class AccountSignOut {
public:
    virtual ~AccountSignOut() = default;
    virtual QCoro::Task<void> signOutAfterDeletion() = 0;
};

// The running program's {version, build} under the account pages' forms;
// none when unknown.
class ProgramVersion {
public:
    virtual ~ProgramVersion() = default;
    virtual std::optional<std::pair<QString, QString>> versionAndBuild() = 0;
};

// Over the process's SDK: its guard throws before any request goes out
// while the SDK is not set up.
class SdkAccountServer final : public AccountServer {
public:
    QCoro::Task<QVariantMap> login(QString username, QString password) override;
    QCoro::Task<QVariantMap> registerUser(AuthApi::Registration registration) override;
    QCoro::Task<QVariantMap> changePassword(QString newPassword, QString oldPassword) override;
    QCoro::Task<QVariantMap> deleteAccount(QString password) override;
    QCoro::Task<QVariantMap> updateProfile(AuthApi::ProfileUpdate update) override;
};

// For an account page made where the application installed no services
// (a view shown on its own): nothing goes to a server; each call answers
// a failure without a message, which the page shows as its own failure line.
class NoAccountServer final : public AccountServer {
public:
    QCoro::Task<QVariantMap> login(QString username, QString password) override;
    QCoro::Task<QVariantMap> registerUser(AuthApi::Registration registration) override;
    QCoro::Task<QVariantMap> changePassword(QString newPassword, QString oldPassword) override;
    QCoro::Task<QVariantMap> deleteAccount(QString password) override;
    QCoro::Task<QVariantMap> updateProfile(AuthApi::ProfileUpdate update) override;
};

// For the same pages: no version line.
class NoProgramVersion final : public ProgramVersion {
public:
    std::optional<std::pair<QString, QString>> versionAndBuild() override { return std::nullopt; }
};

// The executable's version resource.
class ExecutableProgramVersion final : public ProgramVersion {
public:
    std::optional<std::pair<QString, QString>> versionAndBuild() override;
};

}  // namespace qv
