/*
 * Tests how the monitoring configuration is fetched, stored in the preferences and read back, and
 * how the DSN for crash reports is chosen from it. The fixture builds services that get a fixed
 * status and body, and it writes down the address and time bound of each request. A good answer to
 * refresh becomes the configuration in force and is stored as well; restore brings the stored one
 * into a new service. The preferences are shared by the services of a test, so cases that compare
 * stored keys have to clear them first.
 */
#include <gtest/gtest.h>

#include "boot_fixture.h"
#include "core/boot/crash_reporting.h"
#include "core/boot/monitoring_config.h"
#include "core/boot/real_preference.h"
#include "support/fake_plain_api_server.h"

namespace qv {
namespace {

class MonitoringConfigTest : public test::BootFixture {
protected:
    // An HTTP stand-in that records the URL and answers what it is told.
    MonitoringConfigService service(const QString& base, int status, const QByteArray& body) {
        // Status and body are copied into the callable, so callers may pass temporaries. The
        // fixture itself is captured by pointer and must outlive the service.
        return MonitoringConfigService(test::FakePlainApiServer::at(base, [this, status, body](QUrl url, qint64 bound) {
            requested.append(url.toString());
            bounds.append(bound);
            return answer(status, body);
        }));
    }
    // The body is taken by value, because a coroutine keeps its parameters in its own frame while
    // a reference could outlive what it refers to.
    static QCoro::Task<PlainHttpResponse> answer(int status, QByteArray body) {
        co_return PlainHttpResponse{status, body};
    }
    // Keeps only the keys of this configuration, as the store may hold others, and sorts them, as
    // a set of keys has no fixed order. The key lists in the cases must therefore be in
    // alphabetical order.
    QStringList storedKeys() {
        QStringList keys = test::runTask(PreferencesStore::create().getKeys()).values();
        keys.removeIf([](const QString& k) { return !k.startsWith(QStringLiteral("jiankong.")); });
        keys.sort();
        return keys;
    }
    QStringList requested;
    QList<qint64> bounds;
};

TEST_F(MonitoringConfigTest, RefreshStoresAGoodAnswerAndIgnoresEveryBadOne) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        // No value means that the answer must be refused; the key list is then empty too.
        std::optional<MonitoringConfig> expected;
        QStringList keys;
    };
    const QString dsn = QStringLiteral("https://0123456789abcdef0123456789abcdef@mon.example.com/7");
    const QStringList all = {QStringLiteral("jiankong.dsn"), QStringLiteral("jiankong.enabled"),
                             QStringLiteral("jiankong.environment"), QStringLiteral("jiankong.tracesSampleRate")};
    // A missing "enabled" counts as true, but one of the wrong type, like a rate given as text,
    // refuses the whole answer instead of falling back to a default. The whole number 1 is a valid
    // rate and reads as 1.0. DSN and environment are trimmed.
    const Case cases[] = {
        {"full answer", 200,
         R"({"data":{"dsn":"  https://0123456789abcdef0123456789abcdef@mon.example.com/7 ","enabled":false,"environment":" staging ","tracesSampleRate":1}})",
         MonitoringConfig{dsn, false, QStringLiteral("staging"), 1.0}, all},
        {"only a dsn",
         200,
         R"({"data":{"dsn":"https://0123456789abcdef0123456789abcdef@mon.example.com/7"}})",
         MonitoringConfig{dsn, true, std::nullopt, std::nullopt},
         {QStringLiteral("jiankong.dsn"), QStringLiteral("jiankong.enabled")}},
        {"empty environment",
         200,
         R"({"data":{"dsn":"https://0123456789abcdef0123456789abcdef@mon.example.com/7","environment":""}})",
         MonitoringConfig{dsn, true, QString(), std::nullopt},
         {QStringLiteral("jiankong.dsn"), QStringLiteral("jiankong.enabled")}},
        {"blank dsn", 200, R"({"data":{"dsn":"   "}})", std::nullopt, {}},
        {"enabled as text", 200, R"({"data":{"dsn":"https://k@h/1","enabled":"true"}})", std::nullopt, {}},
        {"rate as text", 200, R"({"data":{"dsn":"https://k@h/1","tracesSampleRate":"0.5"}})", std::nullopt, {}},
        {"data not an object", 200, R"({"data":"nope"})", std::nullopt, {}},
        {"not JSON", 200, "<html>", std::nullopt, {}},
        {"server error", 503, R"({"data":{"dsn":"https://k@h/1"}})", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good answer leaves its keys behind; without this clearing, the refused cases after it
        // would find keys where they expect none.
        for (const QString& k : all) {
            test::runTask(prefsRemove(k));
        }
        MonitoringConfigService s = service(QStringLiteral("https://api.example.com/appserver/"), c.status, c.body);
        const auto got = test::runTask(s.refresh());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(s.current(), c.expected);
        EXPECT_EQ(storedKeys(), c.keys);
        if (c.expected) {
            // A second service that has fetched nothing, so what it restores can only come from
            // the preferences.
            MonitoringConfigService restoring(service(QString(), 0, {}));
            const auto restored = test::runTask(restoring.restore());
            // Copied because the stored form can differ from the one in memory: an environment
            // that is present but empty comes back as absent.
            MonitoringConfig expected = *c.expected;
            if (expected.environment && expected.environment->isEmpty()) {
                expected.environment.reset();  // an empty environment is not stored
            }
            EXPECT_EQ(restored, std::optional<MonitoringConfig>(expected));
            // What was restored is also the configuration in force.
            EXPECT_EQ(restoring.current(), std::optional<MonitoringConfig>(expected));
        }
    }
    // Exactly one "/" of the base is dropped; the request is bounded by 4 s.
    EXPECT_EQ(requested.value(0), QStringLiteral("https://api.example.com/appserver/api/client/config/monitoring"));
    EXPECT_EQ(bounds.value(0), 4000);
}

TEST_F(MonitoringConfigTest, ATransportFailureKeepsTheConfigurationInForce) {
    const MonitoringConfig kept{QStringLiteral("https://0123456789abcdef0123456789abcdef@mon.example.com/7"), true,
                                std::nullopt, std::nullopt};
    MonitoringConfigService s(test::FakePlainApiServer::at(
        QStringLiteral("https://api.example.com"),
        [](QUrl, qint64) -> QCoro::Task<PlainHttpResponse> { throw std::runtime_error("Connection reset"); }));
    s.setCurrentForTests(kept);
    // The result speaks only of this attempt: no value is returned although a configuration stays
    // in force.
    EXPECT_EQ(test::runTask(s.refresh()), std::nullopt);
    EXPECT_EQ(s.current(), std::optional<MonitoringConfig>(kept));

    MonitoringConfigService empty(test::FakePlainApiServer::at(QStringLiteral("  "), {}));
    EXPECT_EQ(test::runTask(empty.refresh()), std::nullopt);
    // A base that cannot be parsed is not treated like a failed request; the exception goes
    // through to the caller.
    MonitoringConfigService broken(test::FakePlainApiServer::at(QStringLiteral("http://[::1"), {}));
    EXPECT_THROW(test::runTask(broken.refresh()), std::invalid_argument);
}

TEST_F(MonitoringConfigTest, TheDsnComesFromTheConfigurationElseTheBuildSetting) {
    MonitoringConfigService s = service(QString(), 0, {});
    // No configuration is in force yet, so the build setting is the answer.
    EXPECT_EQ(resolveCrashReportDsn(s), crashReportDsn());
    // The blanks around a configured DSN are trimmed off; one made only of blanks, as set next,
    // counts as none.
    s.setCurrentForTests(MonitoringConfig{QStringLiteral("  https://k@mon.example.com/3 "), true, {}, {}});
    EXPECT_EQ(resolveCrashReportDsn(s), QStringLiteral("https://k@mon.example.com/3"));
    s.setCurrentForTests(MonitoringConfig{QStringLiteral("   "), true, {}, {}});
    EXPECT_EQ(resolveCrashReportDsn(s), crashReportDsn());
    // The blank DSN is still in force, so the build setting is needed again. With the ChatSdk
    // reset it cannot be read, and the error reaches the caller instead of an empty DSN.
    ChatSdk::resetForTests();
    EXPECT_THROW(resolveCrashReportDsn(s), ChatSdkStateError);
}

TEST_F(MonitoringConfigTest, RealPreferencesRoundTrip) {
    // 0.01 has no exact binary form, so this exact comparison holds only if storing and reading
    // lose no digits.
    test::runTask(prefsSetReal(QStringLiteral("r"), 0.01));
    EXPECT_EQ(test::runTask(prefsGetReal(QStringLiteral("r"))), std::optional<double>(0.01));
    // A whole number must come back as a real as well, and the second write has to replace the
    // first under the same key.
    test::runTask(prefsSetReal(QStringLiteral("r"), 1.0));
    EXPECT_EQ(test::runTask(prefsGetReal(QStringLiteral("r"))), std::optional<double>(1.0));
    EXPECT_EQ(test::runTask(prefsGetReal(QStringLiteral("missing"))), std::nullopt);
}

}  // namespace
}  // namespace qv
