#pragma once

#include <QGeoPositionInfoSource>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#include "features/moments/location_provider.h"

namespace qv {

// The place of the device from a Qt position source. The source is made on
// the first question, not at start-up: a platform plugin may reach for the
// system bus when it is made. A platform with no source, or with one that
// offers no positioning method (the desktop's location service is missing
// or off), reads as a switched-off service. Qt offers no reverse geocoding
// here, so every place is named by the caller's fallback.
class QtLocationProvider final : public LocationProvider {
public:
    // Makes the source (owned by the provider), or null when there is none.
    using SourceFactory = std::function<QGeoPositionInfoSource*()>;

    explicit QtLocationProvider(SourceFactory factory);
    // The platform's default source.
    QtLocationProvider();
    ~QtLocationProvider() override;
    QtLocationProvider(const QtLocationProvider&) = delete;
    QtLocationProvider& operator=(const QtLocationProvider&) = delete;

    bool serviceEnabled() override;
    LocationPermission permission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    std::optional<PositionFix> lastKnownPosition() override;
    // Answers with the source's next fix, or fails with its error. A source
    // that never answers leaves this waiting: the caller bounds it.
    QCoro::Task<PositionFix> currentPosition(bool highAccuracy) override;
    QCoro::Task<std::pair<QString, QString>> reverseGeocode(PositionFix fix) override;

    // Real-time bounds handed to the source itself; the caller's bounds on
    // the app clock are the same lengths and come first.
    static constexpr int kHighAccuracySourceTimeoutMs = 15000;
    static constexpr int kMediumAccuracySourceTimeoutMs = 10000;

    struct PendingFix {
        bool done = false;
        std::optional<PositionFix> fix;
        QString error;
        std::coroutine_handle<> waiter;
    };

private:
    QGeoPositionInfoSource* source();
    void settleAll(std::optional<PositionFix> fix, const QString& error);

    SourceFactory factory_;
    bool made_ = false;
    std::unique_ptr<QGeoPositionInfoSource> source_;
    std::vector<std::shared_ptr<PendingFix>> pending_;
};

}  // namespace qv
