#pragma once

// The session's connection for tests: each call written to log ("reset",
// "connect:<token>", "disconnect").

#include <QStringList>

#include "im/api/session_connection.h"

namespace qv::test {

struct FakeSessionConnection : SessionConnection {
    explicit FakeSessionConnection(QStringList* log) : log(log) {}

    QStringList* log;

    void reset() override { log->append("reset"); }
    QCoro::Task<void> connect(std::optional<QString> token) override {
        log->append("connect:" + token.value_or(QString()));
        co_return;
    }
    void disconnect() override { log->append("disconnect"); }
};

}  // namespace qv::test
