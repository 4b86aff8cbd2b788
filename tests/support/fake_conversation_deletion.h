#pragma once

// The server's deletion of a conversation for tests: each id asked for is
// written down, then answered by the test's function, else refused.

#include <QStringList>
#include <functional>

#include "im/conversations/conversation_api.h"

namespace qv::test {

class FakeConversationDeletion : public ConversationDeletion {
public:
    using Answer = std::function<QCoro::Task<QVariantMap>(QString conversationId)>;

    explicit FakeConversationDeletion(Answer answer = nullptr) : answer(std::move(answer)) {}

    QStringList calls;
    Answer answer;

    QCoro::Task<QVariantMap> deleteOnServer(QString conversationId) override {
        calls << conversationId;
        if (answer) return answer(std::move(conversationId));
        return refused_.deleteOnServer(std::move(conversationId));
    }

private:
    NoConversationDeletion refused_;
};

}  // namespace qv::test
