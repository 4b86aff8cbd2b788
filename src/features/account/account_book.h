#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "features/account/saved_account.h"

namespace qv {

class AccountFileStore;

// One store of saved accounts as a session's start and end write it: the
// account and its password at sign-in, and this instance's active session.
class AccountBook {
public:
    virtual ~AccountBook() = default;
    virtual QCoro::Task<void> saveAccount(SavedAccount account) = 0;
    virtual QCoro::Task<void> savePassword(QString userId, QString password) = 0;
    virtual QCoro::Task<void> recordActiveSession(QString userId) = 0;
    virtual QCoro::Task<void> removeActiveSession(QString userId) = 0;
};

// The files of one AccountFileStore (the lifecycle's own record, or the
// login page's list).
class FileAccountBook final : public AccountBook {
public:
    explicit FileAccountBook(AccountFileStore& store) : store_(store) {}

    QCoro::Task<void> saveAccount(SavedAccount account) override;
    QCoro::Task<void> savePassword(QString userId, QString password) override;
    QCoro::Task<void> recordActiveSession(QString userId) override;
    QCoro::Task<void> removeActiveSession(QString userId) override;

private:
    AccountFileStore& store_;
};

}  // namespace qv
