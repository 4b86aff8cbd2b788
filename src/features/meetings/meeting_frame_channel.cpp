/*
 * Gives the in-room services the stored user id and type-checked reads of a frame's keys. A reader
 * carries on after a key of the wrong type and only remembers it, so a service can read the keys
 * it needs and then ask malformed() once.
 */
#include "features/meetings/meeting_frame_channel.h"

#include <cmath>

namespace qv::meetings {

MeetingFrameChannel& MeetingFrameChannel::instance() {
    static auto* channel = new MeetingFrameChannel();
    return *channel;
}

MeetingFrameChannel::MeetingFrameChannel(std::shared_ptr<MeetingSignalling> signalling, QObject* parent)
    : QObject(parent), signalling_(std::move(signalling)) {}

MeetingFrameChannel::MeetingFrameChannel(QObject* parent)
    : MeetingFrameChannel(std::make_shared<NoMeetingSignalling>(), parent) {}

QCoro::Task<std::optional<QString>> MeetingFrameChannel::ownUserId() const {
    // Held for the read: the channel may be handed another socket meanwhile.
    const std::shared_ptr<MeetingSignalling> signalling = signalling_;
    auto reading = signalling->ownUserId();
    const QString id = co_await std::move(reading);
    if (id.isEmpty()) co_return std::nullopt;
    co_return id;
}

QString MeetingFrameReader::text(const char* key, const QString& fallback) {
    const QVariant v = frame_.value(QLatin1String(key));
    if (!v.isValid() || v.isNull()) return fallback;
    // No conversion is tried: a number under a text key gives the fallback and marks the frame,
    // and nothing clears that mark later.
    if (v.typeId() != QMetaType::QString) {
        malformed_ = true;
        return fallback;
    }
    return v.toString();
}

qint64 MeetingFrameReader::number(const char* key, qint64 fallback) {
    const QVariant v = frame_.value(QLatin1String(key));
    if (!v.isValid() || v.isNull()) return fallback;
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return v.toLongLong();
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            // The bound lies under 2^63 (about 9.22e18), so the cast cannot overflow. -2.7 gives
            // -2, while NaN or 1e19 falls through to malformed.
            if (std::isfinite(d) && std::fabs(d) < 9.0e18) return qint64(std::trunc(d));
            break;
        }
        default:
            break;
    }
    malformed_ = true;
    return fallback;
}

}  // namespace qv::meetings
