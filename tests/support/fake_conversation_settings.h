#pragma once

// A fake of a conversation's settings: each change is written down and goes
// to the test's answer (none: done at once).

#include <QStringList>
#include <functional>

#include "im/api/conversation_settings.h"

namespace qv::test {

class FakeConversationSettings : public ConversationSettings {
public:
    std::function<QCoro::Task<void>(QString conversationId, bool pinned)> pin;
    std::function<QCoro::Task<void>(QString conversationId, bool muted)> mute;
    std::function<QCoro::Task<void>(QString conversationId, QString remark)> remark;
    // "pin c1 1", "mute c1 0", "remark c1 [text]", in the order made.
    QStringList calls;

    QCoro::Task<void> setPinned(QString conversationId, bool pinned) override {
        calls << QStringLiteral("pin %1 %2").arg(conversationId).arg(pinned ? 1 : 0);
        if (pin) co_await pin(std::move(conversationId), pinned);
    }
    QCoro::Task<void> setMuted(QString conversationId, bool muted) override {
        calls << QStringLiteral("mute %1 %2").arg(conversationId).arg(muted ? 1 : 0);
        if (mute) co_await mute(std::move(conversationId), muted);
    }
    QCoro::Task<void> setPeerRemark(QString conversationId, QString text) override {
        calls << QStringLiteral("remark %1 [%2]").arg(conversationId, text);
        if (remark) co_await remark(std::move(conversationId), std::move(text));
    }
};

}  // namespace qv::test
