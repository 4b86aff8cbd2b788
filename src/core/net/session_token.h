#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// Where the REST client reads the stored session token from; the read may
// fail.
class StoredToken {
public:
    virtual ~StoredToken() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
};

// The protected store's token.
class SecureStorageToken final : public StoredToken {
public:
    QCoro::Task<std::optional<QString>> read() override;
};

// What follows when the server answers the current account's request 401;
// started, not awaited.
class SessionExpiry {
public:
    virtual ~SessionExpiry() = default;
    virtual QCoro::Task<void> expired(QString message) = 0;
};

// Before the application attached its own (the core's tests, a client made
// for one call): the token is cleared and nothing else follows.
class NoSessionExpiry final : public SessionExpiry {
public:
    QCoro::Task<void> expired(QString) override { co_return; }
};

}  // namespace qv
