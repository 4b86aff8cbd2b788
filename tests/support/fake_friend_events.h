#pragma once

// Friend events that count the conversation-list re-reads, record the
// commands sent and hand the events a test pushes to the listeners whose
// context still lives.

#include <QList>
#include <QPointer>
#include <QStringList>

#include "im/api/friend_events.h"

namespace qv::test {

class FakeFriendEvents final : public FriendEvents {
public:
    int conversationsChanged = 0;
    QStringList sent;

    void push(const QVariantMap& event) {
        for (const Subscriber& s : QList<Subscriber>(subscribers_)) {
            if (s.ctx) s.listener(event);
        }
    }

    QMetaObject::Connection onFriendEvent(QObject* ctx, Listener listener) override {
        subscribers_.append({QPointer<QObject>(ctx), std::move(listener)});
        return {};
    }
    void notifyConversationsChanged() override { ++conversationsChanged; }
    void sendJson(QString text) override { sent.append(text); }

private:
    struct Subscriber {
        QPointer<QObject> ctx;
        Listener listener;
    };
    QList<Subscriber> subscribers_;
};

}  // namespace qv::test
