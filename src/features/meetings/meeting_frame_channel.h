#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::meetings {

// The in-room side of the one socket: the frames the server pushes that no
// other part of the client takes (each in-room service picks its own by
// "type"), the way out for the services' frames, and the signed-in user's
// id as the services compare it. UI thread.
class MeetingFrameChannel : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Hands a frame to the socket; false when it could not leave now.
        std::function<bool(const QVariantMap&)> send;
        // The stored own user id ("" when none is stored).
        std::function<QCoro::Task<QString>()> ownUserId;
    };

    static MeetingFrameChannel& instance();
    using QObject::QObject;
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // An inbound event of the socket, as it came.
    void deliver(const QVariantMap& event) { Q_EMIT frameArrived(event); }
    bool send(const QVariantMap& frame) const { return hooks_.send && hooks_.send(frame); }
    // None when no id is stored: an absent id is never the empty text, so
    // that nothing without a sender counts as the user's own.
    QCoro::Task<std::optional<QString>> ownUserId() const;

Q_SIGNALS:
    void frameArrived(const QVariantMap& event);

private:
    Hooks hooks_;
};

// Strict reads of one frame's keys: an absent (or null) key gives the
// fallback, a key of another type marks the whole frame malformed.
class MeetingFrameReader {
public:
    explicit MeetingFrameReader(const QVariantMap& frame) : frame_(frame) {}
    QString text(const char* key, const QString& fallback = {});
    // Whole seconds; a fractional number is cut towards zero.
    qint64 number(const char* key, qint64 fallback = 0);
    bool malformed() const { return malformed_; }

private:
    const QVariantMap& frame_;
    bool malformed_ = false;
};

}  // namespace qv::meetings
