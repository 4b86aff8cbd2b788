#pragma once

// The profile page's requests for tests: each command recorded, then handed
// to the test's listener when there is one.

#include <QList>
#include <QVariantMap>
#include <functional>

#include "features/account/edit_profile_page_state.h"

namespace qv::test {

struct FakeProfileCommands : ProfileCommands {
    QList<QVariantMap> commands;
    std::function<void(QVariantMap command)> onSend;

    void send(QVariantMap command) override {
        commands.append(command);
        if (onSend) onSend(command);
    }
};

}  // namespace qv::test
