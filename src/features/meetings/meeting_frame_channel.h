#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/meeting_environment.h"

namespace qv::meetings {

// The in-room side of the one socket: the frames the server pushes that no
// other part of the client takes (each in-room service picks its own by
// "type"), the way out for the services' frames, and the signed-in user's
// id as the services compare it. UI thread.
class MeetingFrameChannel : public QObject {
    Q_OBJECT
public:
    // Made over NoMeetingSignalling; the application binds its socket.
    static MeetingFrameChannel& instance();
    explicit MeetingFrameChannel(std::shared_ptr<MeetingSignalling> signalling, QObject* parent = nullptr);
    explicit MeetingFrameChannel(QObject* parent = nullptr);
    // The process's channel is made before the application's wiring runs:
    // the wiring hands it the socket once, as a constructor would (tests
    // hand it their fakes, and the null implementation back).
    void bind(std::shared_ptr<MeetingSignalling> signalling) { signalling_ = std::move(signalling); }

    // An inbound event of the socket, as it came.
    void deliver(const QVariantMap& event) { Q_EMIT frameArrived(event); }
    bool send(const QVariantMap& frame) const { return signalling_->send(frame); }
    // None when no id is stored: an absent id is never the empty text, so
    // that nothing without a sender counts as the user's own.
    QCoro::Task<std::optional<QString>> ownUserId() const;

Q_SIGNALS:
    void frameArrived(const QVariantMap& event);

private:
    std::shared_ptr<MeetingSignalling> signalling_;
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
