/*
 * Runs the app's location lookup over a QtLocationProvider whose position source is played by the
 * test. A lookup goes through stages: the state of the service and the permission, a last known
 * position, a precise request of 15 s, a medium one of 10 s, and then a failure text. Each lookup
 * is spawned and reports through a shared outcome, while the test answers with deliver() or
 * fail(), or moves the manual clock. No event loop runs in between, so results are expected as
 * soon as those calls return.
 */
#include <gtest/gtest.h>

#include <QGeoPositionInfoSource>
#include <memory>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "features/moments/moments_api.h"
#include "features/moments/qt_location_provider.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

// A position source of our own: it notes each request and answers only
// when the test says so (or at once, when told to).
class ScriptedPositionSource : public QGeoPositionInfoSource {
public:
    ScriptedPositionSource() : QGeoPositionInfoSource(nullptr) {}

    QGeoPositionInfo lastKnownPosition(bool) const override { return last; }
    PositioningMethods supportedPositioningMethods() const override { return methods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return failure; }
    void startUpdates() override {}
    void stopUpdates() override {}
    // Records the method and the timeout in one string, such as "method/15000", so that comparing
    // the list checks the kind, the bound and the order of the requests together.
    void requestUpdate(int timeout) override {
        requests.append(QStringLiteral("%1/%2").arg(int(preferredPositioningMethods())).arg(timeout));
        // The error is emitted before this call returns, so whoever asks must already be listening
        // by then.
        if (failAtOnce != NoError) fail(failAtOnce);
    }

    void deliver(double latitude, double longitude) {
        Q_EMIT positionUpdated(QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
    }
    // The error is stored before it is signalled, and it stays: error() keeps reporting it to
    // later lookups until a test resets it.
    void fail(Error error) {
        failure = error;
        Q_EMIT errorOccurred(error);
    }

    // Invalid until a test sets it, which stands for a source that has no last known position.
    QGeoPositionInfo last;
    PositioningMethods methods = AllPositioningMethods;
    Error failure = NoError;
    Error failAtOnce = NoError;
    QStringList requests;
};

const QString kHighRequest = QStringLiteral("%1/15000").arg(int(QGeoPositionInfoSource::AllPositioningMethods));
const QString kMediumRequest =
    QStringLiteral("%1/10000").arg(int(QGeoPositionInfoSource::NonSatellitePositioningMethods));

struct QtLocateOutcome {
    bool done = false;
    QVariantMap place;
    QString failure;
};

// The outcome is shared, so it lives as long as either the test or the coroutine holds it, whereas
// the provider is only referred to and must outlive the lookup. The done flag is set last, after a
// place as well as after a MomentsError, and so means that the other fields are final.
QCoro::Task<void> qtLocate(LocationProvider& provider, std::shared_ptr<QtLocateOutcome> outcome) {
    try {
        auto job = fetchCurrentLocation(provider);
        outcome->place = co_await std::move(job);
    } catch (const MomentsError& e) {
        outcome->failure = e.message();
    }
    outcome->done = true;
}

// The Qt provider over a real source subclass, on the manual clock: the
// app's bounds end a source that never answers.
class QtLocationProviderTest : public ::testing::Test {
protected:
    // The lookup runs up to its first real wait before this returns, so the tests can check the
    // requests, or even a finished outcome, right away.
    std::shared_ptr<QtLocateOutcome> locate() {
        auto outcome = std::make_shared<QtLocateOutcome>();
        spawn(qtLocate(*provider, outcome), QStringLiteral("locate"));
        return outcome;
    }
    ManualClock clock;
    // Declared before the provider and therefore destroyed after it, so the manual clock is still
    // in force while the provider goes.
    ScopedClock scoped{&clock};
    ScriptedPositionSource* source = new ScriptedPositionSource;
    int made = 0;
    // The lambda reads the member when it is called, not when it is made, so a test can put
    // another source in place until the first lookup.
    std::unique_ptr<QtLocationProvider> provider = std::make_unique<QtLocationProvider>([this] {
        ++made;
        return source;
    });
};

TEST_F(QtLocationProviderTest, NoSourceOrOneWithoutAnyMethodIsAServiceSwitchedOff) {
    // The provider has not asked for its source yet, so this one still belongs to the test and can
    // be replaced.
    delete source;
    QtLocationProvider none([] { return nullptr; });
    auto outcome = std::make_shared<QtLocateOutcome>();
    spawn(qtLocate(none, outcome));
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->failure, "定位服务未开启");

    // What a desktop plugin makes when the service behind it is missing.
    source = new ScriptedPositionSource;
    source->methods = QGeoPositionInfoSource::NoPositioningMethods;
    source->failure = QGeoPositionInfoSource::UnknownSourceError;
    EXPECT_EQ(made, 0);  // nothing made before the first question
    outcome = locate();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->failure, "定位服务未开启");
    EXPECT_TRUE(source->requests.isEmpty());
    // A second lookup uses the source that was already made, so the count stays at 1.
    locate();
    EXPECT_EQ(made, 1);
}

TEST_F(QtLocationProviderTest, AFixOfTheSourceIsNamedByTheFallbackAndALastKnownOneAsksNothing) {
    auto outcome = locate();
    EXPECT_EQ(source->requests, QStringList{kHighRequest});
    EXPECT_FALSE(outcome->done);
    source->deliver(31.23, 121.47);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->failure, "");
    // The source gives coordinates alone, so the name and the address are the fixed texts for an
    // unknown place and an unknown address.
    EXPECT_EQ(outcome->place.value("name").toString(), "未知位置");
    EXPECT_EQ(outcome->place.value("address").toString(), "未知地址");
    EXPECT_DOUBLE_EQ(outcome->place.value("latitude").toDouble(), 31.23);
    EXPECT_DOUBLE_EQ(outcome->place.value("longitude").toDouble(), 121.47);

    source->requests.clear();
    // A position of thirty days ago is still taken: its age does not matter, and no request is
    // sent.
    source->last = QGeoPositionInfo(QGeoCoordinate(1.5, 2.5), QDateTime::currentDateTimeUtc().addDays(-30));
    outcome = locate();
    ASSERT_TRUE(outcome->done);
    EXPECT_DOUBLE_EQ(outcome->place.value("latitude").toDouble(), 1.5);
    EXPECT_TRUE(source->requests.isEmpty());
}

TEST_F(QtLocationProviderTest, ASourceThatNeverAnswersIsEndedByTheBoundsOfTheAppClock) {
    auto outcome = locate();
    // Stops one millisecond short, so the next step shows that the bound falls at exactly 15000.
    clock.advance(15000 - 1);
    EXPECT_EQ(source->requests, QStringList{kHighRequest});
    clock.advance(1);
    EXPECT_EQ(source->requests, (QStringList{kHighRequest, kMediumRequest}));
    // The medium bound counts from its own request, so the lookup as a whole ends after 25000 ms.
    clock.advance(10000 - 1);
    EXPECT_FALSE(outcome->done);
    clock.advance(1);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->failure, "获取定位超时，请检查网络或GPS设置后重试");
    // The two requests still wait on the source; the provider going ends
    // them (the sanitizer build's leak check watches their frames).
    provider.reset();
}

TEST_F(QtLocationProviderTest, AFailedPreciseFixTriesTheMediumOneWhoseFailureIsShown) {
    struct Case {
        QGeoPositionInfoSource::Error error;
        const char* failure;
    };
    // The order matters: AccessError comes last because its error is still set on the source after
    // the loop, and the lookup that is refused below depends on it.
    for (const Case& c :
         std::vector<Case>{{QGeoPositionInfoSource::UpdateTimeoutError, "获取定位超时，请检查网络或GPS设置后重试"},
                           {QGeoPositionInfoSource::ClosedError, "定位服务未开启"},
                           {QGeoPositionInfoSource::AccessError, "定位权限被拒绝"}}) {
        source->requests.clear();
        // Clears the error left by the case before, which could otherwise end the new lookup
        // before it sends any request.
        source->failure = QGeoPositionInfoSource::NoError;
        auto outcome = locate();
        source->fail(c.error);  // no wait for the 15 s bound
        EXPECT_EQ(source->requests, (QStringList{kHighRequest, kMediumRequest})) << c.failure;
        ASSERT_FALSE(outcome->done);
        // The first failure only led on to the medium request; this second one ends the lookup and
        // supplies the text.
        source->fail(c.error);
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->failure, QString::fromUtf8(c.failure));
    }

    // Refused, the next question stops at the permission.
    source->requests.clear();
    auto refused = locate();
    ASSERT_TRUE(refused->done);
    EXPECT_EQ(refused->failure, "定位权限被拒绝");
    EXPECT_TRUE(source->requests.isEmpty());

    // A source that fails within the request itself.
    source->failure = QGeoPositionInfoSource::NoError;
    // Both requests now fail inside requestUpdate(). The clock is not moved here, so an error that
    // went unheard would leave the lookup unfinished.
    source->failAtOnce = QGeoPositionInfoSource::UpdateTimeoutError;
    auto atOnce = locate();
    ASSERT_TRUE(atOnce->done);
    EXPECT_EQ(atOnce->failure, "获取定位超时，请检查网络或GPS设置后重试");
    EXPECT_EQ(source->requests, (QStringList{kHighRequest, kMediumRequest}));
}

}  // namespace
}  // namespace qv
