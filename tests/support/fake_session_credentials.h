#pragma once

// A fake of the account a connection signs in as: the test's user id (for
// the sign-in and for what goes out in the user's name) and token, whatever
// the process's preferences and protected storage hold.

#include <memory>

#include "im/ws/session_credentials.h"

namespace qv::test {

struct FakeSessionCredentials : SessionCredentials {
    QString id;
    std::optional<QString> sessionToken;

    static std::shared_ptr<FakeSessionCredentials> of(QString id, std::optional<QString> token) {
        auto credentials = std::make_shared<FakeSessionCredentials>();
        credentials->id = std::move(id);
        credentials->sessionToken = std::move(token);
        return credentials;
    }

    QString userId() override { return id; }
    // Copies: co_return of a non-const lvalue moves from it.
    QCoro::Task<QString> signInUserId() override { co_return QString(id); }
    std::optional<QString> token() override { return sessionToken; }
};

}  // namespace qv::test
