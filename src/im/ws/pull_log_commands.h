#pragma once

#include <QVariantMap>

namespace qv {

// What runs the server's requests for this client's logs ("pull_log_cmd",
// "debug_log_request") as the connection receives them.
class PullLogCommands {
public:
    virtual ~PullLogCommands() = default;
    // Whether a command is taken now; one that is not is refused (logged).
    virtual bool ready() const = 0;
    // Runs the command without being waited for.
    virtual void run(const QVariantMap& command) = 0;
};

// A connection before the loggers' wiring has handed it the process's
// executor, and one in a test of the connection alone: every command is
// refused.
class NoPullLogCommands final : public PullLogCommands {
public:
    bool ready() const override { return false; }
    void run(const QVariantMap&) override {}
};

}  // namespace qv
