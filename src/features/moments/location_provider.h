#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

struct PositionFix {
    double latitude = 0;
    double longitude = 0;
};

enum class LocationPermission { denied, deniedForever, whileInUse, always, undetermined };

// The platform's position source as the publish page asks it for a place.
class LocationProvider {
public:
    virtual ~LocationProvider() = default;

    virtual bool serviceEnabled() = 0;
    virtual LocationPermission permission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    virtual std::optional<PositionFix> lastKnownPosition() = 0;
    // May never answer: the caller bounds it.
    virtual QCoro::Task<PositionFix> currentPosition(bool highAccuracy) = 0;
    // {name, address}; empty texts when nothing is known.
    virtual QCoro::Task<std::pair<QString, QString>> reverseGeocode(PositionFix fix) = 0;

    // The process's provider: one without any position source unless the
    // platform (or a test) installed another.
    static LocationProvider& instance();
    static void setInstance(LocationProvider* provider);
};

// No position source at all: the service reads as switched off.
class UnavailableLocationProvider final : public LocationProvider {
public:
    bool serviceEnabled() override { return false; }
    LocationPermission permission() override { return LocationPermission::denied; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::denied; }
    std::optional<PositionFix> lastKnownPosition() override { return std::nullopt; }
    QCoro::Task<PositionFix> currentPosition(bool) override;
    QCoro::Task<std::pair<QString, QString>> reverseGeocode(PositionFix) override { co_return {}; }
};

// The place of the device as {"name", "address", "latitude", "longitude"}:
// the service, the permission, the last known fix or a fresh one (15 s at
// high accuracy, then 10 s at medium), then its name. Fails with a
// MomentsError carrying the text the user is shown.
QCoro::Task<QVariantMap> fetchCurrentLocation(LocationProvider& provider);

}  // namespace qv
