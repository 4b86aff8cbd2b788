#pragma once

// The credential stores of a session for tests: every call written to log
// ("writeToken:<t>", "writeUserId:<id>", "clearCredentials",
// "httpToken:<t>", "clearHttpToken", "crashUser:<id>/<name or (none)>",
// "clearCrashUser").

#include <QStringList>

#include "features/account/credential_stores.h"

namespace qv::test {

struct FakeCredentialStores : CredentialStores {
    explicit FakeCredentialStores(QStringList* log) : log(log) {}

    QStringList* log;

    QCoro::Task<void> writeToken(QString token) override {
        log->append("writeToken:" + token);
        co_return;
    }
    QCoro::Task<void> writeUserId(QString userId) override {
        log->append("writeUserId:" + userId);
        co_return;
    }
    QCoro::Task<void> clearCredentials() override {
        log->append("clearCredentials");
        co_return;
    }
    void setHttpToken(QString token) override { log->append("httpToken:" + token); }
    void clearHttpToken() override { log->append("clearHttpToken"); }
    void setCrashUser(QString id, std::optional<QString> username) override {
        log->append("crashUser:" + id + "/" + username.value_or("(none)"));
    }
    void clearCrashUser() override { log->append("clearCrashUser"); }
};

}  // namespace qv::test
