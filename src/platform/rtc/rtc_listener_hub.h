#pragma once

#include <QHash>
#include <QObject>
#include <functional>

#include "platform/rtc/rtc_engine.h"

namespace qv::platform {

// The delivery rules every engine shares: callbacks are queued to the
// thread of the hub (the UI thread), a listener is checked at delivery and
// not at posting, so one removed meanwhile gets nothing; room events go to
// the listener that entered the room when they were posted.
class RtcListenerHub : public QObject {
    Q_OBJECT
public:
    using Event = std::function<void(RtcEngineListener&)>;

    explicit RtcListenerHub(QObject* parent = nullptr);

    void add(RtcEngineListener* listener);
    void remove(RtcEngineListener* listener);
    bool contains(RtcEngineListener* listener) const { return serials_.contains(listener); }

    // The room's listener receives room events even when it was never added
    // as a general listener; removing it ends that too.
    void setRoomListener(RtcEngineListener* listener);
    RtcEngineListener* roomListener() const { return room_; }

    // To every registered listener, as registered at delivery.
    void postToAll(Event event);
    // To the room's listener of now, if it is still registered at delivery.
    void postToRoom(Event event);
    // To one listener, if it is still registered at delivery.
    void postTo(RtcEngineListener* listener, Event event);

private:
    void admit(RtcEngineListener* listener);

    // A serial per registration: a listener removed and another registered
    // at the same address before a queued event is delivered do not match.
    QHash<RtcEngineListener*, quint64> serials_;
    QList<RtcEngineListener*> general_;
    RtcEngineListener* room_ = nullptr;
    quint64 nextSerial_ = 1;
};

}  // namespace qv::platform
