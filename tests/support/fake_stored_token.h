#pragma once

// Fakes of the REST client's session token: the stored token the test set
// (none: nothing stored), each read counted; and the expiries a 401
// started, with their messages.

#include <QStringList>

#include "core/net/session_token.h"
#include "support/copied.h"

namespace qv::test {

class FakeStoredToken : public StoredToken {
public:
    FakeStoredToken() = default;
    explicit FakeStoredToken(std::optional<QString> stored) : token(std::move(stored)) {}

    std::optional<QString> token;
    int reads = 0;

    QCoro::Task<std::optional<QString>> read() override {
        ++reads;
        co_return test::copied(token);
    }
};

class FakeSessionExpiry : public SessionExpiry {
public:
    QStringList messages;

    QCoro::Task<void> expired(QString message) override {
        messages.append(message);
        co_return;
    }
};

}  // namespace qv::test
