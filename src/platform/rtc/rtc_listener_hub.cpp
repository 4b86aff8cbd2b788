/*
 * Queues engine events to the hub's thread and decides at delivery who still gets them. admit()
 * gives a registration its serial; postTo() captures that serial and its queued call compares it
 * again, while postToAll() reads the general list only when it runs. The containers carry no lock
 * and the queued calls use them on the hub's thread, so methods that touch them belong there too.
 */
#include "platform/rtc/rtc_listener_hub.h"

#include <QMetaObject>

namespace qv::platform {

RtcListenerHub::RtcListenerHub(QObject* parent) : QObject(parent) {}

void RtcListenerHub::admit(RtcEngineListener* listener) {
    // A listener that is both general and the room's keeps its first serial, so events already
    // queued for it still match.
    if (!serials_.contains(listener)) {
        serials_.insert(listener, nextSerial_++);
    }
}

void RtcListenerHub::add(RtcEngineListener* listener) {
    if (!listener || general_.contains(listener)) {
        return;
    }
    admit(listener);
    general_.append(listener);
}

void RtcListenerHub::remove(RtcEngineListener* listener) {
    general_.removeAll(listener);
    serials_.remove(listener);
    if (room_ == listener) {
        room_ = nullptr;
    }
}

void RtcListenerHub::setRoomListener(RtcEngineListener* listener) {
    if (room_ && room_ != listener && !general_.contains(room_)) {
        // A room listener that was never added generally keeps its
        // registration until the events of its room already posted are out.
        RtcEngineListener* previous = room_;
        const quint64 serial = serials_.value(previous);
        QMetaObject::invokeMethod(
            this,
            [this, previous, serial] {
                if (room_ != previous && !general_.contains(previous) && serials_.value(previous) == serial) {
                    serials_.remove(previous);
                }
            },
            Qt::QueuedConnection);
    }
    room_ = listener;
    if (listener) {
        admit(listener);
    }
}

void RtcListenerHub::postToAll(Event event) {
    QMetaObject::invokeMethod(
        this,
        [this, event = std::move(event)] {
            // Iterates a copy, because an event may call add() or remove() and change general_
            // during the loop.
            const QList<RtcEngineListener*> targets = general_;
            for (RtcEngineListener* l : targets) {
                // An earlier listener may have removed this one.
                if (general_.contains(l)) {
                    event(*l);
                }
            }
        },
        Qt::QueuedConnection);
}

void RtcListenerHub::postToRoom(Event event) { postTo(room_, std::move(event)); }

void RtcListenerHub::postTo(RtcEngineListener* listener, Event event) {
    if (!listener || !serials_.contains(listener)) {
        return;
    }
    const quint64 serial = serials_.value(listener);
    QMetaObject::invokeMethod(
        this,
        [this, listener, serial, event = std::move(event)] {
            // Compared before the pointer is used, which may dangle by now. A missing listener
            // gives 0, and serials start at 1.
            if (serials_.value(listener) == serial) {
                event(*listener);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace qv::platform
