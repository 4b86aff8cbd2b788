#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class WsClient;

// The messaging connection as a sign-in opens it and a sign-out closes it.
class SessionConnection {
public:
    virtual ~SessionConnection() = default;
    // Back to the state of a new client: the next connect is allowed again.
    virtual void reset() = 0;
    // Completes when the attempt has ended; no token: the stored one.
    virtual QCoro::Task<void> connect(std::optional<QString> token) = 0;
    // Closes the socket and refuses connects until reset.
    virtual void disconnect() = 0;
};

// A client's connection.
class WsSessionConnection final : public SessionConnection {
public:
    explicit WsSessionConnection(WsClient& ws) : ws_(ws) {}

    void reset() override;
    QCoro::Task<void> connect(std::optional<QString> token) override;
    void disconnect() override;

private:
    WsClient& ws_;
};

// No connection: the account code run where nothing is connected (a test
// of the session's records alone, a page engine without the process's
// lifecycle).
class NoSessionConnection final : public SessionConnection {
public:
    void reset() override {}
    QCoro::Task<void> connect(std::optional<QString>) override { co_return; }
    void disconnect() override {}
};

}  // namespace qv
