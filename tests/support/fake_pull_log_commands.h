#pragma once

// A fake of what runs the connection's log-pull commands: taken or refused
// as the test says, each command it runs kept.

#include <QList>

#include "im/ws/pull_log_commands.h"

namespace qv::test {

struct FakePullLogCommands : PullLogCommands {
    bool taking = true;
    QList<QVariantMap> commands;

    bool ready() const override { return taking; }
    void run(const QVariantMap& command) override { commands.append(command); }
};

}  // namespace qv::test
