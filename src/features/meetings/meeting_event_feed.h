#pragma once

#include <QObject>
#include <QVariantMap>

namespace qv::meetings {

// The socket's unclaimed inbound events, as the in-room controls of a
// meeting hear them: the composition root feeds it, the controls subscribe
// to it, so that none of them needs the socket itself. UI thread only.
class MeetingEventFeed : public QObject {
    Q_OBJECT
public:
    static MeetingEventFeed& instance();
    using QObject::QObject;
    void deliver(const QVariantMap& event) { Q_EMIT arrived(event); }

Q_SIGNALS:
    void arrived(const QVariantMap& event);
};

}  // namespace qv::meetings
