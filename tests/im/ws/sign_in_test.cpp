// The sign-in of a client on a loopback socket to the local server: what the
// replies to its authentication frame do, and when the sign-in counts as
// ready for the views.

#include "ws_test_support.h"

namespace qv::test {
namespace {

using SignInTest = WsFixture;

// The views wait for the conversation list; a server that never answers it
// holds them 8 s, and a connection lost on the way holds them until the next
// sign-in.
TEST_F(SignInTest, TheReadySignalWaitsForTheListAnswerOrItsBound) {
    enum class Server { answers, neverAnswers, dropsBeforeAnswering };
    const struct {
        const char* name;
        Server server;
        int readyAfterBound;
        const char* consoleSays;
    } cases[] = {
        {"answered", Server::answers, 1, "Released pending authSuccess signal: conversation_response"},
        {"never answered", Server::neverAnswers, 1,
         "Released pending authSuccess signal: conversation_response_timeout"},
        {"connection lost", Server::dropsBeforeAnswering, 0, "Cancelled pending authSuccess signal: disconnected"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        realtime->setIgnoredTypes(c.server == Server::answers ? QStringList{} : QStringList{"v3_conversation_list"});
        realtime->setHoldAuth(false);
        const auto account = makeAccount(QStringLiteral("ready%1").arg(n++));
        WsClient& client = signIn(account, false);
        int ready = 0;
        QObject::connect(&client, &WsClient::authSuccessSignal, &client, [&ready] { ++ready; });
        ConsoleCapture console;
        client.setBaseUrl(realtime->url());
        ASSERT_TRUE(waitAuthenticated(client));
        const auto listAsked = [&] {
            for (const auto& frame : realtime->framesOfType("v3_conversation_list")) {
                if (frame.userId == account.userId) return true;
            }
            return false;
        };
        ASSERT_TRUE(waitUntil(listAsked));
        if (c.server == Server::answers) {
            ASSERT_TRUE(waitUntil([&] { return ready == 1; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return client.signIn().readySignalPending(); }));
        }
        if (c.server == Server::dropsBeforeAnswering) {
            // The next socket is never signed in, so only this one's wait counts.
            realtime->setHoldAuth(true);
            realtime->dropUser(account.userId);
            ASSERT_TRUE(waitUntil([&] { return !client.isConnected(); }));
        }
        EXPECT_EQ(ready, c.server == Server::answers ? 1 : 0);
        clock.advance(SignInSequence::kReadyFallbackMs);
        settle();
        EXPECT_EQ(ready, c.readyAfterBound);
        EXPECT_FALSE(client.signIn().readySignalPending());
        EXPECT_TRUE(console.contains(QString::fromUtf8(c.consoleSays)));
        client.disconnect();
    }
}

// A refusal of the sign-in, at once or later on the open connection, ends
// the session with the server's reason or, without one, the default text;
// no reconnect follows.
TEST_F(SignInTest, ARefusedSignInEndsTheSessionWithItsReason) {
    const struct {
        const char* name;
        bool tokenValid;
        const char* reason;
    } cases[] = {
        {"token refused", false, "token invalid or expired"},
        {"refused later without a reason", true, "登录已过期，请重新登录"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto account = makeAccount(QStringLiteral("refused%1").arg(n++));
        if (!c.tokenValid) {
            account.token = QStringLiteral("not-a-session");
        }
        WsClient& client = signIn(account, false);
        QStringList reasons;
        QObject::connect(&client, &WsClient::forceLogoutEvent, &client,
                         [&reasons](const QString& reason) { reasons.append(reason); });
        client.setBaseUrl(realtime->url());
        if (c.tokenValid) {
            ASSERT_TRUE(waitAuthenticated(client));
            realtime->pushEvent(account.userId, {{"type", "auth_failed"}});
        }
        ASSERT_TRUE(waitUntil([&] { return !reasons.isEmpty(); }));
        EXPECT_EQ(reasons, QStringList{QString::fromUtf8(c.reason)});
        EXPECT_TRUE(client.manuallyDisconnected());
        EXPECT_FALSE(client.isAuthenticated());
        EXPECT_FALSE(client.reconnectPending());
    }
}

// Without a user to sign in as, the socket is never made usable: the frames
// written meanwhile stay held and none of the session's requests is sent.
TEST_F(SignInTest, WithoutALocalUserTheConnectionIsNeverMadeUsable) {
    const auto account = makeAccount("nobody");
    // The token signs the socket in; no user id is there to act as.
    WsClient& client =
        signIn(account, false, FakeSessionCredentials::of(QString(), std::optional<QString>(account.token)));
    client.setBaseUrl(realtime->url());
    // The node is taken from the reply the sequence starts on.
    ASSERT_TRUE(waitUntil([&] { return client.nodeId().has_value(); }));
    client.chat().sendTypingStatus("c1");
    ASSERT_TRUE(waitUntil([&] { return client.queuedSends().size() == 1; }));
    settle();
    EXPECT_FALSE(client.isAuthenticated());
    EXPECT_EQ(client.queuedSends().size(), 1);
    EXPECT_EQ(framesOfType("getUserInfo"), 0);
    EXPECT_EQ(framesOfType("v3_conversation_list"), 0);
    EXPECT_EQ(framesOfType("typing_status"), 0);
}

}  // namespace
}  // namespace qv::test
