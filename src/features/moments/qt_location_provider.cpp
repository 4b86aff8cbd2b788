#include "features/moments/qt_location_provider.h"

#include "features/moments/moments_api.h"

namespace qv {
namespace {

// Trivially destructible on purpose (see TimeoutAwaiter): only a pointer to
// the shared state that the provider settles.
struct QtPendingFixAwaiter {
    QtLocationProvider::PendingFix* pending;
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
    void await_resume() const noexcept {}
};

QString qtPositionErrorText(QGeoPositionInfoSource::Error error) {
    switch (error) {
        case QGeoPositionInfoSource::AccessError:
            return QStringLiteral("定位权限被拒绝");
        case QGeoPositionInfoSource::UpdateTimeoutError:
            return QStringLiteral("获取定位超时，请检查网络或GPS设置后重试");
        default:
            // The source closed or never reached a service behind it.
            return QStringLiteral("定位服务未开启");
    }
}

}  // namespace

QtLocationProvider::QtLocationProvider(SourceFactory factory) : factory_(std::move(factory)) {}

QtLocationProvider::QtLocationProvider()
    : QtLocationProvider([] { return QGeoPositionInfoSource::createDefaultSource(nullptr); }) {}

QtLocationProvider::~QtLocationProvider() {
    if (source_) source_->disconnect();
    // Whoever still waits for a fix hears that the source is gone, so that
    // no waiting request outlives the provider.
    settleAll(std::nullopt, QStringLiteral("定位服务未开启"));
}

QGeoPositionInfoSource* QtLocationProvider::source() {
    if (made_) return source_.get();
    made_ = true;
    source_.reset(factory_ ? factory_() : nullptr);
    if (!source_) return nullptr;
    source_->setParent(nullptr);
    QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, source_.get(),
                     [this](const QGeoPositionInfo& info) {
                         if (!info.isValid()) return;
                         const QGeoCoordinate at = info.coordinate();
                         settleAll(PositionFix{at.latitude(), at.longitude()}, QString());
                     });
    QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, source_.get(),
                     [this](QGeoPositionInfoSource::Error error) {
                         if (error == QGeoPositionInfoSource::NoError) return;
                         settleAll(std::nullopt, qtPositionErrorText(error));
                     });
    return source_.get();
}

void QtLocationProvider::settleAll(std::optional<PositionFix> fix, const QString& error) {
    // Taken out first: a resumed waiter may start the next request.
    std::vector<std::shared_ptr<PendingFix>> settled;
    settled.swap(pending_);
    for (const std::shared_ptr<PendingFix>& p : settled) {
        p->done = true;
        p->fix = fix;
        p->error = error;
    }
    for (const std::shared_ptr<PendingFix>& p : settled) {
        if (auto h = std::exchange(p->waiter, nullptr)) h.resume();
    }
}

bool QtLocationProvider::serviceEnabled() {
    QGeoPositionInfoSource* s = source();
    return s && s->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

LocationPermission QtLocationProvider::permission() {
    // The desktop asks its own agent; what reaches here is only whether the
    // source was refused.
    QGeoPositionInfoSource* s = source();
    return s && s->error() == QGeoPositionInfoSource::AccessError ? LocationPermission::denied
                                                                  : LocationPermission::whileInUse;
}

QCoro::Task<LocationPermission> QtLocationProvider::requestPermission() {
    // Qt offers no prompt of its own: the answer is what the source says.
    co_return permission();
}

std::optional<PositionFix> QtLocationProvider::lastKnownPosition() {
    QGeoPositionInfoSource* s = source();
    if (!s) return std::nullopt;
    const QGeoPositionInfo last = s->lastKnownPosition(false);
    if (!last.isValid() || !last.coordinate().isValid()) return std::nullopt;
    return PositionFix{last.coordinate().latitude(), last.coordinate().longitude()};
}

QCoro::Task<PositionFix> QtLocationProvider::currentPosition(bool highAccuracy) {
    QGeoPositionInfoSource* s = source();
    if (!s) throw MomentsError(QStringLiteral("定位服务未开启"));
    auto pending = std::make_shared<PendingFix>();
    pending_.push_back(pending);
    s->setPreferredPositioningMethods(highAccuracy ? QGeoPositionInfoSource::AllPositioningMethods
                                                   : QGeoPositionInfoSource::NonSatellitePositioningMethods);
    // A source may answer (or fail) at once, within this call.
    s->requestUpdate(highAccuracy ? kHighAccuracySourceTimeoutMs : kMediumAccuracySourceTimeoutMs);
    co_await QtPendingFixAwaiter{pending.get()};
    if (!pending->fix) throw MomentsError(pending->error);
    co_return PositionFix(*pending->fix);
}

QCoro::Task<std::pair<QString, QString>> QtLocationProvider::reverseGeocode(PositionFix) { co_return {}; }

}  // namespace qv
