/*
 * Checks the wording and the event handling of the device sessions page, first with a scripted
 * channel and then with two clients on a local server. In the scripted tests a command sent by the
 * page lands in a list of type names, and an event travels the other way: it is stored, a Qt
 * signal fires, and the subscribed listener hands it to the page. One page is driven through
 * loading, a filled list, a termination and a reload, so each step starts from the state the
 * previous one left. The server test runs the page over a real connection and waits for results,
 * which arrive asynchronously.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/base/clock.h"
#include "features/account/device_sessions_page_state.h"
#include "support/fake_device_session_channel.h"
#include "im/ws/ws_test_support.h"

namespace qv {
namespace {

// Ages are measured from this fixed moment in epoch milliseconds, so the expected texts do not
// depend on when the tests run.
constexpr qint64 kNow = 1'700'000'000'000;
constexpr qint64 kMinute = 60'000;

TEST(DeviceSessionsTextTest, LastActiveTextByElapsedTime) {
    // The rows sit on the edges between units: 4 min 59 s still counts as just now, while exactly
    // 5 min is counted in minutes. 59 min stays in minutes, 23 h in hours and 29 days in days. A
    // missing time gives an empty text.
    const struct {
        QVariant at;
        QString text;
    } cases[] = {
        {QVariant(), ""},
        {kNow - 4 * kMinute - 59'000, "刚刚在线"},
        {kNow + 10 * kMinute, "刚刚在线"},  // a moment in the future
        {kNow - 5 * kMinute, "5 分钟前"},
        {kNow - 59 * kMinute, "59 分钟前"},
        {kNow - 23 * 60 * kMinute, "23 小时前"},
        {kNow - 29 * 24 * 60 * kMinute, "29 天前"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceSessionsPageState::lastActiveText(c.at, kNow), c.text) << c.at.toLongLong();
    }
    // At 30 days the text changes from a day count to month/day without leading zeros. The
    // expected date is taken in local time, so the check holds in whatever time zone the test
    // runs.
    const qint64 old = kNow - 30LL * 24 * 60 * kMinute;
    const QDate date = QDateTime::fromMSecsSinceEpoch(old).toLocalTime().date();
    EXPECT_EQ(DeviceSessionsPageState::lastActiveText(old, kNow),
              QString::number(date.month()) + "/" + QString::number(date.day()));
}

TEST(DeviceSessionsTextTest, PlatformsAreComparedExactly) {
    // "windows" and "Windows" get the same label, so the icon is what tells them apart: the second
    // is no known key, shows its raw text and falls back to "portrait". A missing platform reads
    // "unknown".
    const struct {
        QVariant platform;
        QString label, icon;
    } cases[] = {
        {"ios", "iOS", "phone"},
        {"android", "Android", "phone"},
        {"macos", "macOS", "desktop"},
        {"windows", "Windows", "desktop"},
        {"linux", "Linux", "desktop"},
        {"web", "Web", "globe"},
        {"Windows", "Windows", "portrait"},
        {QVariant(), "unknown", "portrait"},
        {"tv", "tv", "portrait"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceSessionsPageState::platformLabel(c.platform), c.label);
        EXPECT_EQ(DeviceSessionsPageState::platformIcon(c.platform), c.icon);
    }
    EXPECT_EQ(DeviceSessionsPageState::confirmTerminateText("Pad"),
              QStringLiteral("确定要终止 \"Pad\" 上的会话吗？该设备将被强制下线。"));
}

class SessionEventsTest : public ::testing::Test {
protected:
    std::unique_ptr<DeviceSessionsPageState> makePage() {
        auto channel = std::make_shared<test::FakeDeviceSessionChannel>();
        channel->onSend = [this](QVariantMap command) { sent.append(command.value("type").toString()); };
        // The name change of source serves as the event signal. Connecting with ctx as context
        // makes Qt drop the connection when ctx is destroyed, and the lambda reads pending when it
        // fires, so one subscription serves later events too.
        channel->subscribing = [this](QObject* ctx, std::function<void(QVariantMap)> listener) {
            return QObject::connect(&source, &QObject::objectNameChanged, ctx, [this, listener] { listener(pending); });
        };
        auto page = std::make_unique<DeviceSessionsPageState>(channel, clock);
        page->start();
        return page;
    }
    void deliver(const QVariantMap& event) {
        // The event must be stored before the signal, because the listener runs inside
        // setObjectName. Qt emits objectNameChanged only for a different name, so one more "x" is
        // appended each time; a constant name would deliver just the first event.
        pending = event;
        source.setObjectName(source.objectName() + "x");
    }
    QObject source;
    QVariantMap pending;
    QStringList sent;
    ManualClock clock{kNow};
};

TEST_F(SessionEventsTest, TheListSplitsCurrentFromOthersAndReloadsAfterTerminations) {
    auto page = makePage();
    EXPECT_TRUE(page->isLoading());
    EXPECT_EQ(sent, QStringList{"get_active_sessions"});

    deliver({{"type", "active_sessions_response"}, {"data", "oops"}});
    EXPECT_TRUE(page->isLoading());  // not a list of maps: not applied
    // One entry that is not a map spoils the whole answer: the valid session "a" is not taken over
    // either, and the page goes on loading.
    deliver({{"type", "active_sessions_response"}, {"data", QVariantList{QVariantMap{{"id", "a"}}, 3}}});
    EXPECT_TRUE(page->isLoading());

    // Each session covers another fallback. o1 has no device name but a time and an address, which
    // are joined by a middle dot; o2 has neither, so its second line is empty.
    deliver(
        {{"type", "active_sessions_response"},
         {"data",
          QVariantList{
              QVariantMap{{"id", "o1"}, {"platform", "web"}, {"lastActiveAt", kNow - 10 * kMinute}, {"ip", "10.0.0.2"}},
              QVariantMap{{"id", "me"}, {"deviceName", "This PC"}, {"isCurrent", true}},
              QVariantMap{{"id", "o2"}, {"deviceName", "Pad"}, {"isCurrent", "true"}}}}});
    EXPECT_FALSE(page->isLoading());
    ASSERT_EQ(page->currentSessions().size(), 1);
    EXPECT_EQ(page->currentSessions()[0].toMap().value("secondLine").toString(), QStringLiteral("当前设备"));
    const QVariantList others = page->otherSessions();
    ASSERT_EQ(others.size(), 2);
    EXPECT_EQ(others[0].toMap().value("deviceName").toString(), QStringLiteral("Unknown Device"));
    EXPECT_EQ(others[0].toMap().value("secondLine").toString(), QStringLiteral("10 分钟前 · 10.0.0.2"));
    EXPECT_EQ(others[1].toMap().value("id").toString(), QStringLiteral("o2"));  // "true" as text is not current
    EXPECT_EQ(others[1].toMap().value("secondLine").toString(), QString());
    EXPECT_FALSE(page->showNoOtherDevices());

    page->terminateSession("o1");
    EXPECT_EQ(sent.last(), QStringLiteral("terminate_session"));
    EXPECT_EQ(page->otherSessions().size(), 2);  // only the server's next list changes it
    // The termination event itself carries no list. It puts the page back into loading and makes
    // it ask again, which is the second get_active_sessions.
    deliver({{"type", "all_other_sessions_terminated"}});
    EXPECT_TRUE(page->isLoading());
    EXPECT_EQ(sent.last(), QStringLiteral("get_active_sessions"));
    deliver(
        {{"type", "active_sessions_response"}, {"data", QVariantList{QVariantMap{{"id", "me"}, {"isCurrent", true}}}}});
    EXPECT_TRUE(page->showNoOtherDevices());
    // An answer without any data counts as an empty list, unlike the text "oops" above, which was
    // refused.
    deliver({{"type", "active_sessions_response"}});
    EXPECT_TRUE(page->sessions().isEmpty());
    EXPECT_FALSE(page->showNoOtherDevices());  // an empty page: no sections, no text

    page.reset();
    // The two requests are the one from start and the reload after the terminations, so this event
    // must not add a third.
    deliver({{"type", "session_terminated"}});  // after closing: ignored
    EXPECT_EQ(sent.count("get_active_sessions"), 2);
}

// Two devices of one account against the local server: ending the other
// device's session closes its socket and signs it out; the page lists only
// this device afterwards.
class DeviceSessionsServerTest : public test::WsFixture {};

TEST_F(DeviceSessionsServerTest, EndingAnotherSessionSignsThatDeviceOut) {
    const test::WsAccount here = makeAccount("owner");
    WsClient& mine = signIn(here);
    ASSERT_TRUE(waitAuthenticated(mine));

    const QString otherToken =
        server->server().accounts().createSession(here.userId, {"dev-2", "Pad", "android", "1.0+1"});
    // There is one stored token for the process. The first client has to be authenticated before
    // this line replaces its token with the one of the second device.
    SecureStorage::instance().writeToken(otherToken);
    // The clients are held by unique_ptr, so growing the list moves no client object and
    // references to them stay valid.
    clients.push_back(std::make_unique<WsClient>(databases.back().get()));
    WsClient& other = *clients.back();
    other.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitAuthenticated(other));
    QSignalSpy signedOut(&other, &WsClient::forceLogoutEvent);

    DeviceSessionsPageState page(std::make_shared<ConnectionDeviceSessions>(mine), Clock::instance());
    page.start();
    ASSERT_TRUE(test::waitUntil([&] { return !page.isLoading(); }));
    ASSERT_EQ(page.currentSessions().size(), 1);
    const QVariantList others = page.otherSessions();
    ASSERT_EQ(others.size(), 1);
    const QVariantMap pad = others[0].toMap();
    EXPECT_EQ(pad.value("deviceName").toString(), QStringLiteral("Pad"));
    EXPECT_EQ(pad.value("platformLabel").toString(), QStringLiteral("Android"));
    // This page uses the real clock, so just the address at the end of the line is compared and
    // not the age before it.
    EXPECT_TRUE(pad.value("secondLine").toString().endsWith(QStringLiteral(" · 127.0.0.1")));
    EXPECT_NE(pad.value("id").toString(), otherToken);  // the token never leaves the server

    // From here the test does not touch the page again: the new list has to come from the page's
    // own reaction to the termination. The spy on the other client was set up earlier, so its
    // sign-out cannot be missed.
    page.terminateSession(pad.value("id").toString());
    ASSERT_TRUE(test::waitUntil([&] { return signedOut.count() == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return realtime->authenticatedSockets() == 1; }));
    EXPECT_FALSE(server->server().accounts().userForToken(otherToken).has_value());
    ASSERT_TRUE(test::waitUntil([&] { return !page.isLoading() && page.showNoOtherDevices(); }));
    EXPECT_TRUE(mine.isAuthenticated());
}

}  // namespace
}  // namespace qv
