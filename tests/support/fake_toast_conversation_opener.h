#pragma once

// The conversations tapped toasts open, for tests.

#include <QStringList>
#include <functional>

#include "ui/shell/desktop_notification_service.h"

namespace qv::test {

// The conversations tapped toasts open: each id written down, then handed
// to the test's function.
class FakeToastConversationOpener : public ui::ToastConversationOpener {
public:
    explicit FakeToastConversationOpener(std::function<void(QString)> answer = nullptr) : answer(std::move(answer)) {}
    QStringList opened;
    std::function<void(QString conversationId)> answer;
    void open(QString conversationId) override {
        opened << conversationId;
        if (answer) answer(std::move(conversationId));
    }
};

}  // namespace qv::test
