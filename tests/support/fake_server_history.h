#pragma once

// A fake of the server's history: the clears asked for, each answered by
// the test's answer (none: refused).

#include <QStringList>
#include <functional>

#include "im/conversations/conversation_api.h"

namespace qv::test {

class FakeServerHistory : public ServerHistory {
public:
    std::function<QCoro::Task<QVariantMap>(QString conversationId)> answer;
    QStringList cleared;

    QCoro::Task<QVariantMap> clear(QString conversationId) override {
        cleared << conversationId;
        if (answer) co_return co_await answer(std::move(conversationId));
        co_return QVariantMap{{QStringLiteral("success"), false}};
    }
};

}  // namespace qv::test
