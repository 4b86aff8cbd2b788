#pragma once

// Fakes of what the process entry and the bootstrap start: each counts its
// calls and answers what the test set (done at once without an answer).

#include <functional>

#include "core/boot/bootstrap.h"
#include "core/boot/process_entry.h"

namespace qv::test {

struct FakeBootSequence : BootSequence {
    int runs = 0;
    std::function<QCoro::Task<void>()> answer;

    QCoro::Task<void> run(qint64, BootOperation) override {
        ++runs;
        return answer ? answer() : done();
    }
    static QCoro::Task<void> done() { co_return; }
};

struct FakeApplicationLaunch : ApplicationLaunch {
    int launches = 0;
    std::function<QCoro::Task<void>()> answer;

    QCoro::Task<void> launch() override {
        ++launches;
        return answer ? answer() : FakeBootSequence::done();
    }
};

// Scoping does nothing (a test's fixture holds the slot already); loading
// runs what the test set, else the store's own load of the file, reporting
// a recovery to the given log.
struct FakeProcessPreferences : StoredProcessPreferences {
    explicit FakeProcessPreferences(std::shared_ptr<PreferencesRecoveryLog> recoveryLog)
        : StoredProcessPreferences(std::move(recoveryLog)) {}

    std::function<void()> loading;

    void scopeToProcess() override {}
    void load() override {
        if (loading) {
            loading();
        } else {
            StoredProcessPreferences::load();
        }
    }
};

}  // namespace qv::test
