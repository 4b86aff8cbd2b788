#include "features/moments/location_provider.h"

#include "core/base/with_timeout.h"
#include "features/moments/moments_api.h"

namespace qv {
namespace {

LocationProvider*& installedLocationProvider() {
    static LocationProvider* provider = nullptr;
    return provider;
}

constexpr qint64 kHighAccuracyBoundMs = 15000;
constexpr qint64 kMediumAccuracyBoundMs = 10000;

}  // namespace

LocationProvider& LocationProvider::instance() {
    static UnavailableLocationProvider none;
    LocationProvider* installed = installedLocationProvider();
    return installed ? *installed : none;
}

void LocationProvider::setInstance(LocationProvider* provider) { installedLocationProvider() = provider; }

QCoro::Task<PositionFix> UnavailableLocationProvider::currentPosition(bool) {
    throw MomentsError(QStringLiteral("定位服务未开启"));
    co_return {};
}

QCoro::Task<QVariantMap> fetchCurrentLocation(LocationProvider& provider) {
    if (!provider.serviceEnabled()) throw MomentsError(QStringLiteral("定位服务未开启"));
    LocationPermission permission = provider.permission();
    if (permission == LocationPermission::denied) {
        auto ask = provider.requestPermission();
        permission = co_await std::move(ask);
    }
    if (permission == LocationPermission::denied) throw MomentsError(QStringLiteral("定位权限被拒绝"));
    if (permission == LocationPermission::deniedForever) {
        throw MomentsError(QStringLiteral("定位权限被永久拒绝，请在系统设置中开启"));
    }
    std::optional<PositionFix> fix = provider.lastKnownPosition();
    if (!fix) {
        try {
            auto precise = withTimeout(provider.currentPosition(true), kHighAccuracyBoundMs);
            fix = co_await std::move(precise);
        } catch (const std::exception&) {
            // Any failure of the precise fix, its bound included, tries the
            // medium one.
        }
    }
    if (!fix) {
        auto medium = withTimeout(provider.currentPosition(false), kMediumAccuracyBoundMs);
        fix = co_await std::move(medium);
        if (!fix) throw MomentsError(QStringLiteral("获取定位超时，请检查网络或GPS设置后重试"));
    }
    QString name;
    QString address;
    try {
        auto names = provider.reverseGeocode(*fix);
        const std::pair<QString, QString> found = co_await std::move(names);
        name = found.first;
        address = found.second;
    } catch (const std::exception&) {
    }
    if (name.isEmpty() && address.isEmpty()) {
        name = QStringLiteral("未知位置");
        address = QStringLiteral("未知地址");
    }
    co_return QVariantMap{{QStringLiteral("name"), name},
                          {QStringLiteral("address"), address},
                          {QStringLiteral("latitude"), fix->latitude},
                          {QStringLiteral("longitude"), fix->longitude}};
}

}  // namespace qv
