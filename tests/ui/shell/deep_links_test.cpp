#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/base/spawn.h"
#include "support/fake_deep_link_targets.h"
#include "support/fake_deep_links.h"
#include "support/fake_pending_call_connection.h"
#include "support/fake_sign_in_session.h"
#include "support/fake_toasts.h"
#include "support/fake_wallet_events.h"
#include "support/test_support.h"
#include "ui/shell/deep_links.h"

namespace qv::ui {
namespace {

using T = DeepLinkTarget;

const char* targetName(T target) {
    switch (target) {
        case T::none:
            return "none";
        case T::userInvite:
            return "userInvite";
        case T::groupInvite:
            return "groupInvite";
        case T::incomingCall:
            return "incomingCall";
        case T::customerService:
            return "customerService";
    }
    return "?";
}

TEST(DeepLinkParseTest, EachLinkGivesItsTargetIdAndBindingUid) {
    const std::optional<QString> no;
    const struct {
        QString link;
        T target;
        std::optional<QString> id;
        std::optional<QString> binding;
    } cases[] = {
        {"pendrak://invite?=10086", T::userInvite, "10086", no},
        {"tavenmore://invite?=u-7", T::userInvite, "u-7", no},
        {"https://any.host.example/share/invite?=42", T::userInvite, "42", no},
        {"http://h/invite?=42", T::userInvite, "42", no},
        // The code stops at the "&"; the binding uid comes with it.
        {"pendrak://invite?=10086&binding_uid=b_1", T::userInvite, "10086", "b_1"},
        // "invitegroup" is no user invite.
        {"pendrak://invitegroup?=G77", T::groupInvite, "G77", no},
        {"https://h.example/invitegroup?=G77&binding_uid=x", T::groupInvite, "G77", "x"},
        // The server's own codes are base64.
        {"https://web.quorvane.example/invitegroup?=k/+9=", T::groupInvite, "k/+9=", no},
        {"pendrak://invitegroup?=ab+/cd==&binding_uid=u", T::groupInvite, "ab+/cd==", "u"},
        {"tavenmore://customerservice?=cs1&binding_uid=b9", T::customerService, "cs1", "b9"},
        // Host "call": an incoming call when the type is absent or INCOMING_CALL.
        {"pendrak://call?type=INCOMING_CALL&roomId=r1", T::incomingCall, "r1", no},
        {"pendrak://call?roomId=r2&binding_uid=b", T::incomingCall, "r2", "b"},
        {"https://h.example/CALL/x?type=incoming_call", T::incomingCall, no, no},
        {"pendrak://call?type=outgoing&roomId=r1", T::none, no, no},
        {"https://call/x/invite?=5&type=video", T::userInvite, "5", no},  // then tried against the patterns
        // Patterns are case-sensitive and need the "?=".
        {"PENDRAK://invite?=1", T::none, no, no},
        {"pendrak://invite?id=1", T::none, no, no},
        {"pendrak://invite?=", T::none, no, no},
        {"quorvane://invite?=1", T::none, no, no},  // the scanner's, not a link of the application
        {"", T::none, no, no},
        {"just text", T::none, no, no},
        {"pendrak://nothing?binding_uid=only", T::none, no, "only"},
    };
    for (const auto& c : cases) {
        const DeepLinkIntent intent = parseDeepLink(c.link);
        EXPECT_STREQ(targetName(intent.target), targetName(c.target)) << c.link.toStdString();
        EXPECT_EQ(intent.id, c.id) << c.link.toStdString();
        EXPECT_EQ(intent.bindingUid, c.binding) << c.link.toStdString();
    }
}

// A link is outside input: an id that would become more than a plain value
// in a request or a page is refused, and so is an overlong link.
TEST(DeepLinkParseTest, UnsafeIdsAndOverlongLinksAreRefused) {
    const QString longId(kDeepLinkMaxIdLength + 1, QLatin1Char('7'));
    const QString longestId(kDeepLinkMaxIdLength, QLatin1Char('7'));
    const struct {
        QString link;
        T target;
        std::optional<QString> binding;
    } cases[] = {
        {"pendrak://invite?=../../admin", T::none, std::nullopt},
        {"pendrak://invite?=a/../b", T::none, std::nullopt},
        {"pendrak://invite?=1%2F2", T::none, std::nullopt},
        {"pendrak://invite?=1 2", T::none, std::nullopt},
        {"pendrak://invite?=a%2Fb&binding_uid=ok", T::none, "ok"},                // the plain binding uid still counts
        {"pendrak://invite?=<script>&binding_uid=ok", T::none, std::nullopt},     // no URI: no binding uid
        {"pendrak://invite?=12&binding_uid=a%20b", T::userInvite, std::nullopt},  // a binding uid with a blank goes
        {"pendrak://invitegroup?=G1\nother", T::none, std::nullopt},
        {"pendrak://invite?=\u7528\u6237", T::none, std::nullopt},
        {"pendrak://invite?=" + longId, T::none, std::nullopt},
        {"pendrak://invite?=" + longestId, T::userInvite, std::nullopt},
        {"pendrak://invite?=1&binding_uid=" + QString(kDeepLinkMaxLength, QLatin1Char('b')), T::none, std::nullopt},
    };
    for (const auto& c : cases) {
        const DeepLinkIntent intent = parseDeepLink(c.link);
        EXPECT_STREQ(targetName(intent.target), targetName(c.target)) << c.link.left(80).toStdString();
        EXPECT_EQ(intent.bindingUid, c.binding) << c.link.left(80).toStdString();
        if (intent.target == T::none) {
            EXPECT_FALSE(intent.id.has_value()) << c.link.left(80).toStdString();
        }
    }
}

TEST(DeepLinkParseTest, IncomingCallLinksNeedCallAsHostOrFirstSegment) {
    const struct {
        std::optional<QUrl> uri;
        bool incoming;
    } cases[] = {
        {std::nullopt, false},
        {QUrl("x://call"), true},
        {QUrl("x://Call?type=Incoming_Call"), true},
        {QUrl("x://host/call/more"), true},
        {QUrl("x://host/more/call"), false},
        {QUrl("x://host/call?type="), false},
        {QUrl("x://callx"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isIncomingCallLink(c.uri), c.incoming) << (c.uri ? c.uri->toString().toStdString() : "none");
    }
}

TEST(DeepLinkParseTest, TheLaunchLinkIsTheFirstArgumentOfOurSchemesOrTheWeb) {
    EXPECT_EQ(DeepLinkService::launchLinkFromArguments({"app", "--flag", "pendrak://invite?=1", "https://x"}),
              QStringLiteral("pendrak://invite?=1"));
    EXPECT_EQ(DeepLinkService::launchLinkFromArguments({"app", "HTTPS://h/invitegroup?=2"}),
              QStringLiteral("HTTPS://h/invitegroup?=2"));
    EXPECT_EQ(DeepLinkService::launchLinkFromArguments({"pendrak://invite?=1"}), std::nullopt);  // the program itself
    EXPECT_EQ(DeepLinkService::launchLinkFromArguments({"app", "file:///etc/passwd", "mailto:a@b"}), std::nullopt);
}

TEST(DeepLinkDispatchTest, EachTargetStartsItsOwnRoadAndEveryBindingUidIsReported) {
    const auto targets = std::make_shared<test::FakeDeepLinkTargets>();
    test::FakeDeepLinkTargets& rec = *targets;
    rec.profileAnswer = {{"success", true}, {"data", QVariantMap{{"displayName", "Ann"}}}};

    dispatchDeepLink(parseDeepLink("pendrak://invite?=10086&binding_uid=b_1"), targets);
    ASSERT_TRUE(test::waitUntil([&] { return rec.userPages.size() == 1; }));
    EXPECT_EQ(rec.reported, QStringList{"b_1"});
    EXPECT_EQ(rec.profileRequests, QStringList{"10086"});
    EXPECT_EQ(rec.userPages[0].second, QStringLiteral("10086"));
    EXPECT_EQ(rec.userPages[0].first.value("displayName").toString(), QStringLiteral("Ann"));

    dispatchDeepLink(parseDeepLink("tavenmore://invitegroup?=G77"), targets);
    EXPECT_EQ(rec.groupPages, QStringList{"G77"});
    dispatchDeepLink(parseDeepLink("pendrak://call?type=INCOMING_CALL&roomId=r1"), targets);
    EXPECT_EQ(rec.callChecks, 1);
    // Customer service is recognised and opens nothing; neither does a link of nothing.
    dispatchDeepLink(parseDeepLink("pendrak://customerservice?=cs&binding_uid=b2"), targets);
    dispatchDeepLink(parseDeepLink("pendrak://nothing"), targets);
    dispatchDeepLink(parseDeepLink("pendrak://invite?=1&binding_uid="), targets);  // an empty uid is not reported
    ASSERT_TRUE(test::waitUntil([&] { return rec.profileRequests.size() == 2; }));
    EXPECT_EQ(rec.reported, (QStringList{"b_1", "b2"}));
    EXPECT_EQ(rec.groupPages.size(), 1);
    EXPECT_EQ(rec.callChecks, 1);

    // A user that cannot be fetched shows nothing.
    const QList<QVariantMap> refusals = {
        {{"success", false}, {"message", "Unknown Error: x"}},
        {{"success", true}, {"data", "not a map"}},
        {{"success", "true"}, {"data", QVariantMap{}}},
    };
    for (const QVariantMap& answer : refusals) {
        rec.profileAnswer = answer;
        const qsizetype before = rec.profileRequests.size();
        test::runTask(openUserInvite("5", targets));
        EXPECT_EQ(rec.profileRequests.size(), before + 1);
    }
    EXPECT_EQ(rec.userPages.size(), 2);  // the first invite and the one with the empty uid
}

TEST(DeepLinkDispatchTest, LinksBeforeTheApplicationsTargetsOpenNothing) {
    const auto none = std::make_shared<NoDeepLinkTargets>();
    dispatchDeepLink(parseDeepLink("pendrak://invite?=1&binding_uid=b"), none);
    dispatchDeepLink(parseDeepLink("pendrak://invitegroup?=1"), none);
    dispatchDeepLink(parseDeepLink("pendrak://call"), none);
    test::runTask(openUserInvite("1", none));
}

// The pending-call check of an incoming-call link: at once when signed in,
// else exactly once, right after the next authentication.
TEST(PendingCallCheckTest, WaitsForTheNextAuthenticationAndSendsOnce) {
    const auto connection = std::make_shared<test::FakePendingCallConnection>();
    checkPendingCallWhenAuthenticated(connection);
    EXPECT_EQ(connection->sent, 0);
    connection->authSucceeds();
    EXPECT_EQ(connection->sent, 1);
    connection->authSucceeds();
    EXPECT_EQ(connection->sent, 1);  // the subscription went with the first signal

    connection->authenticated = true;
    checkPendingCallWhenAuthenticated(connection);
    EXPECT_EQ(connection->sent, 2);
    connection->authSucceeds();
    EXPECT_EQ(connection->sent, 2);
}

TEST(RootListenersTest, TheLaunchLinkOnceThenEveryReceivedLinkAndClaimNotices) {
    DeepLinkService links;
    links.setLaunchLink(QStringLiteral("pendrak://invitegroup?=G1"));
    auto opened = std::make_shared<test::FakeDeepLinks>(links);
    auto wallet = std::make_shared<test::FakeWalletEvents>();
    auto session = std::make_shared<test::FakeSignInSession>();
    session->signedInNow = true;
    auto shown = std::make_shared<test::FakeToasts>();
    const QList<DeepLinkIntent>& dispatched = opened->dispatched;
    const QStringList& toasts = shown->shown;
    const auto walletEvent = [&](QVariantMap event) { wallet->push(event); };
    {
        AppRootState listeners(opened, wallet, session, shown);
        listeners.start();
        listeners.start();
        ASSERT_EQ(dispatched.size(), 1);
        EXPECT_EQ(dispatched[0].target, DeepLinkTarget::groupInvite);
        links.receiveLink(QStringLiteral("pendrak://invite?=9"));
        ASSERT_EQ(dispatched.size(), 2);
        EXPECT_EQ(dispatched[1].id, QStringLiteral("9"));

        walletEvent({{"type", "wallet_red_packet_claim_notification"},
                     {"data", QVariantMap{{"claimerName", "小明"}, {"amount", 5}}}});
        walletEvent({{"type", "wallet_red_packet_claim_notification"}, {"data", QVariantMap{}}});
        walletEvent({{"type", "wallet_red_packet_claim_notification"},
                     {"data", QVariantMap{{"claimerName", "A"}, {"amount", ""}}}});
        walletEvent({{"type", "wallet_transfer_received"}, {"data", QVariantMap{{"claimerName", "B"}}}});
        EXPECT_EQ(toasts, (QStringList{"小明 领取了你的红包(5 积分)", "有人 领取了你的红包", "A 领取了你的红包"}));
    }
    // Gone with the root view.
    links.receiveLink(QStringLiteral("pendrak://invite?=10"));
    walletEvent({{"type", "wallet_red_packet_claim_notification"}, {"data", QVariantMap{}}});
    EXPECT_EQ(dispatched.size(), 2);
    EXPECT_EQ(toasts.size(), 3);
}

// The launch link meets the login page: it waits, as do links received
// before the sign-in (the newest in place of an older one), and goes once
// the home shell has been asked for; a signed-in session dispatches at once.
TEST(RootListenersTest, LinksBeforeTheSignInWaitForItAndTheNewestGoes) {
    DeepLinkService links;
    links.setLaunchLink(QStringLiteral("pendrak://invitegroup?=G1"));
    auto opened = std::make_shared<test::FakeDeepLinks>(links);
    auto session = std::make_shared<test::FakeSignInSession>();
    const QList<DeepLinkIntent>& dispatched = opened->dispatched;
    const auto sessionBecomes = [&](bool value) { session->becomes(value); };
    AppRootState listeners(opened, std::make_shared<NoWalletEvents>(), session, std::make_shared<test::FakeToasts>());
    listeners.start();
    EXPECT_TRUE(dispatched.isEmpty());

    links.receiveLink(QStringLiteral("pendrak://invite?=9"));
    sessionBecomes(false);  // the login page again: still waiting
    EXPECT_TRUE(dispatched.isEmpty());
    sessionBecomes(true);
    // After the home shell has replaced the page stack, not within it.
    EXPECT_TRUE(dispatched.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !dispatched.isEmpty(); }, 5000));
    ASSERT_EQ(dispatched.size(), 1);
    EXPECT_EQ(dispatched[0].target, DeepLinkTarget::userInvite);
    EXPECT_EQ(dispatched[0].id, QStringLiteral("9"));

    links.receiveLink(QStringLiteral("pendrak://invitegroup?=G2"));
    ASSERT_EQ(dispatched.size(), 2);
    EXPECT_EQ(dispatched[1].id, QStringLiteral("G2"));

    // Signed out and in again: nothing was held, nothing goes twice.
    sessionBecomes(false);
    sessionBecomes(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(dispatched.size(), 2);
}

}  // namespace
}  // namespace qv::ui
