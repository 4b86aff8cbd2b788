#pragma once

// A store of saved accounts for tests: each call written to log
// ("saveAccount:<id>/<username>/<displayName>/<avatar or (null)>",
// "savePassword:<id>/<password>", "recordSession:<id>",
// "removeSession:<id>"); a save or a removal answers what the test sets.

#include <QStringList>
#include <functional>

#include "features/account/account_book.h"

namespace qv::test {

struct FakeAccountBook : AccountBook {
    explicit FakeAccountBook(QStringList* log) : log(log) {}

    QStringList* log;
    std::function<QCoro::Task<void>(SavedAccount account)> saving;
    std::function<QCoro::Task<void>(QString userId)> removing;

    QCoro::Task<void> saveAccount(SavedAccount a) override {
        if (saving) {
            co_await saving(std::move(a));
            co_return;
        }
        log->append("saveAccount:" + a.userId + "/" + a.username + "/" + a.displayName + "/" +
                    a.avatarUrl.value_or("(null)"));
    }
    QCoro::Task<void> savePassword(QString userId, QString password) override {
        log->append("savePassword:" + userId + "/" + password);
        co_return;
    }
    QCoro::Task<void> recordActiveSession(QString userId) override {
        log->append("recordSession:" + userId);
        co_return;
    }
    QCoro::Task<void> removeActiveSession(QString userId) override {
        if (removing) {
            co_await removing(std::move(userId));
            co_return;
        }
        log->append("removeSession:" + userId);
    }
};

}  // namespace qv::test
