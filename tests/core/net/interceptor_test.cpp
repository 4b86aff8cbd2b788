/*
 * Drives an ApiClient against a loopback server and checks three decisions made around each
 * request: which headers it carries, whether a failed attempt is sent again, and whether a 401
 * ends the session. A typical test stores a token, starts a request, waits until the server has
 * logged it, then changes the account or moves a manual clock and looks at the outcome. The token
 * generation is the main witness: it moves whenever the token is set or cleared, so an unchanged
 * number proves the session was left alone. Expiry handlers have to be attached before the refused
 * request is sent.
 */
#include <QTcpServer>
#include <QTcpSocket>

#include "core/net/api_wiring.h"
#include "core/net/auth_interceptor.h"
#include "net_fixture.h"
#include "support/refused_port.h"

namespace qv::test {
namespace {

using server::FaultRule;

class InterceptorTest : public NetTest {
protected:
    // Reads the server's own log, so a test can wait for a request to arrive or prove with 0 that
    // it was never sent. Callers pass the path without the /appserver prefix.
    int received(const QString& apiPath) {
        return static_cast<int>(server().control().receivedFor(QStringLiteral("/appserver") + apiPath).size());
    }
    // At least one request for the path must have arrived, since last() needs a list that is not
    // empty. The result is a copy, so it stays as it was when later requests come in.
    server::ReceivedRequest lastReceived(const QString& apiPath) {
        return server().control().receivedFor(QStringLiteral("/appserver") + apiPath).last();
    }
    // Has to be called before the request it is meant to slow down. With times at 1 the rule
    // covers one request, which opens a window for changing the account while that answer is
    // outstanding.
    void delay(const QString& apiPath, int ms) {
        FaultRule rule;
        rule.pathPrefix = QStringLiteral("/appserver") + apiPath;
        rule.delayMs = ms;
        rule.times = 1;
        server().control().addFault(rule);
    }
    // Returns a callable instead of a started task, because requestAsResultMap takes the function
    // and runs it itself. The path and extra are captured by value but the client by reference, so
    // the client must outlive the request.
    static std::function<QCoro::Task<HttpOutcome>()> get(ApiClient& api, const QString& path, QVariantMap extra = {}) {
        return [&api, path, extra] { return api.http().get(path, {}, extra); };
    }
    static std::function<QCoro::Task<HttpOutcome>()> post(ApiClient& api, const QString& path) {
        return [&api, path] { return api.http().post(path); };
    }

    // The connection the 401 handling asks, authenticated or not.
    std::shared_ptr<FakeRealtimeSession> ws;
    // Call this before passing ws to a RealtimeSessionExpiry, because the pointer is null until
    // then. The flag picks the branch a 401 takes: true puts the token back, false logs out.
    void fakeWs(bool authenticated) {
        ws = std::make_shared<FakeRealtimeSession>();
        ws->authenticated = authenticated;
    }
};

// Counts the attempts that go on the wire and when (on the test's clock).
struct AttemptLog {
    // Clock readings in milliseconds, one for each attempt including retries. Under a ManualClock
    // they are exact, because time spent on the real network does not move that clock.
    QList<qint64> starts;
    // Failed attempts count as well; the retry tests wait on this number before they advance the
    // clock into the back-off.
    int finished = 0;
    // Both slots capture this but are bound to the client's lifetime, so the log must stay at the
    // same address for as long as transfers run.
    AttemptLog(HttpClient& client, Clock& clock) {
        QObject::connect(&client, &HttpClient::transferStarted, &client,
                         [this, &clock] { starts.append(clock.nowMs()); });
        QObject::connect(&client, &HttpClient::transferFinished, &client, [this] { ++finished; });
    }
};

TEST_F(InterceptorTest, HeadersOnlyForAuthenticatedRequestsAndOnlyOnceKnown) {
    auto api = makeClient();
    storeToken(*api, QStringLiteral("tok"));
    runTask(api->http().get(QStringLiteral("/ping"), {{"n", 1}}));
    server::ReceivedRequest r = lastReceived(QStringLiteral("/ping"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_FALSE(r.headers.isEmpty());
    EXPECT_TRUE(r.header("X-App-Version").isEmpty());  // not before ensureClientInfo
    EXPECT_TRUE(r.header("X-Device-Id").isEmpty());

    // From here on the version and device values are known, so an otherwise similar GET now
    // carries them next to the token.
    api->ensureClientInfo();
    runTask(api->http().get(QStringLiteral("/ping"), {{"n", 2}}));
    r = lastReceived(QStringLiteral("/ping"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(r.header("X-App-Version"), QByteArray("1.0.0+7"));
    EXPECT_EQ(r.header("X-Device-Id"), QByteArray("device-under-test"));

    // skipAuth: no header at all, and the answer stands even though the
    // account changes while it is on the way.
    delay(QStringLiteral("/ping"), 200);
    auto pending = start(api->requestAsResultMap(get(*api, QStringLiteral("/ping"), {{"skipAuth", true}})));
    // Two pings were logged above, so a count of 3 means the skipAuth one has arrived. Its 200 ms
    // delay keeps it unanswered while the token is replaced.
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("/ping")) == 3; }));
    storeToken(*api, QStringLiteral("someone-else"));
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_TRUE(pending->value->value("success").toBool());
    r = lastReceived(QStringLiteral("/ping"));
    EXPECT_TRUE(r.header("Authorization").isEmpty());
    EXPECT_TRUE(r.header("X-App-Version").isEmpty());
    EXPECT_TRUE(r.header("X-Device-Id").isEmpty());
}

// An empty token is not the same as no token: the request is still sent, and the header keeps its
// trailing space after "Bearer".
TEST_F(InterceptorTest, AnEmptyTokenIsSentAsABareBearerWithTheAnonymousFingerprint) {
    auto api = makeClient();
    storeToken(*api, QString());
    // The test holds on to the shared request so that it can read back the headers and extra
    // entries that were added to it while it was being sent.
    auto request = std::make_shared<HttpRequest>();
    request->path = QStringLiteral("/ping");
    ASSERT_TRUE(runTask(api->http().send(request)).ok());
    EXPECT_EQ(headerValue(request->headers, "Authorization"), QByteArray("Bearer "));
    EXPECT_EQ(request->extra.value(request_keys::accountFingerprint).toString(), QStringLiteral("anonymous"));
    EXPECT_EQ(request->extra.value(request_keys::cacheGeneration).toLongLong(), api->tokenGeneration());
}

// The token read is held open by the gate, so the account can change between the start of the
// request and the moment its token is known. Sending it then would put the old account's token on
// the wire after the new login.
TEST_F(InterceptorTest, LoginWhileTheOldTokenIsReadCancelsTheRequest) {
    GatedTokenReader gate;
    gate.stored = QStringLiteral("old");
    auto api = makeClient(gate.reader());
    auto pending = start(api->requestAsResultMap(get(*api, QStringLiteral("/ping"))));
    // The read must already be waiting here; otherwise setToken would come before it and the test
    // would not reach the overlap.
    ASSERT_TRUE(gate.pending());
    api->setToken(QStringLiteral("new"));
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_FALSE(pending->value->value("success").toBool());
    // Users see the network text; the reason is for the log.
    EXPECT_EQ(pending->value->value("message").toString(), QStringLiteral("网络错误"));
    EXPECT_TRUE(consoleHas(AuthInterceptor::kCancelledDuringAuth));
    EXPECT_TRUE(pending->value->value("statusCode").isNull());
    // Zero requests on the server shows that the cancellation came before sending, which is also
    // why there is no status code above.
    EXPECT_EQ(received(QStringLiteral("/ping")), 0);
}

// Unlike the cancellation before sending, this request has reached the server and is answered. The
// answer is dropped because the account it was sent for is gone by the time it arrives.
TEST_F(InterceptorTest, LogoutWhileARequestIsInFlightDiscardsItsAnswer) {
    auto api = makeClient();
    storeToken(*api, QStringLiteral("tok"));
    delay(QStringLiteral("/ping"), 200);
    auto pending = start(api->requestAsResultMap(get(*api, QStringLiteral("/ping"))));
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("/ping")) == 1; }));
    SecureStorage::instance().clear();
    api->clearToken();
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_FALSE(pending->value->value("success").toBool());
    EXPECT_EQ(pending->value->value("message").toString(), QStringLiteral("网络错误"));
    EXPECT_TRUE(consoleHas(AuthInterceptor::kResponseDiscarded));
}

TEST_F(InterceptorTest, ConnectionRefusedIsRetriedTwiceAfter200And400Ms) {
    ManualClock clock;
    // The order of declaration matters: on leaving the test, the client is destroyed first, then
    // this scope, then the clock it points to.
    ScopedClock scoped(&clock);
    HttpClientOptions http;
    test::RefusedPort refused;
    ASSERT_TRUE(refused.ok());
    http.baseUrl = QStringLiteral("http://127.0.0.1:%1/appserver").arg(refused.port());
    auto api = makeClient({}, http);
    storeToken(*api, QStringLiteral("tok"));
    AttemptLog attempts(api->http(), clock);
    const qint64 t0 = clock.nowMs();
    auto request = std::make_shared<HttpRequest>();
    request->path = QStringLiteral("/api/anything");
    auto pending = start(api->http().send(request));

    // Connecting takes real time and has to be waited for, while the back-off only passes through
    // advance(). Each step therefore waits for the attempt to finish before moving the clock.
    ASSERT_TRUE(waitUntil([&] { return attempts.finished == 1; }));
    // One millisecond short of the first back-off, so still one start; the next advance(1) reaches
    // 200 and releases the second attempt.
    clock.advance(199);
    EXPECT_EQ(attempts.starts.size(), 1);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return attempts.finished == 2; }));
    clock.advance(400);
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));

    // The first attempt starts at t0, the second after 200 ms, and the third 400 ms after that, at
    // t0 + 600. Three starts are one original and two retries, hence a retryCount of 2.
    EXPECT_EQ(attempts.starts, (QList<qint64>{t0, t0 + 200, t0 + 600}));
    ASSERT_FALSE(pending->value->ok());
    EXPECT_EQ(pending->value->error().kind, HttpErrorKind::connectionError);
    EXPECT_EQ(request->extra.value(request_keys::retryCount).toInt(), 2);
    // No timer is left, so no fourth attempt is waiting for the clock to move.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(InterceptorTest, AReceiveTimeoutIsNotRetried) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    HttpClientOptions http;
    http.connectTimeoutMs = 0;  // only the receive bound, so that its timer is the one pending
    http.sendTimeoutMs = 0;
    http.totalTimeoutMs = 0;
    auto api = makeClient({}, http);
    storeToken(*api, QStringLiteral("tok"));
    AttemptLog attempts(api->http(), clock);
    FaultRule hang;
    hang.pathPrefix = QStringLiteral("/appserver/api/slow");
    hang.hang = true;
    server().control().addFault(hang);

    auto pending = start(api->http().get(QStringLiteral("/api/slow")));
    // Both conditions are needed before the clock moves: the server has the request, and the
    // receive timer is armed. Advancing earlier would use up the 10 seconds before the timer began
    // counting.
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("/api/slow")) == 1 && clock.pendingTimers() == 1; }));
    // The receive bound was left at its default, and this step relies on that default being no
    // longer than 10 seconds.
    clock.advance(10'000);
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    ASSERT_FALSE(pending->value->ok());
    EXPECT_EQ(pending->value->error().kind, HttpErrorKind::receiveTimeout);
    EXPECT_EQ(attempts.starts.size(), 1);
    EXPECT_EQ(clock.pendingTimers(), 0);  // no retry waiting
}

// The error kind is connectionError, the same as for a refused port, which is retried. What
// differs is that this request may have reached the server, so repeating it could carry out the
// POST twice.
TEST_F(InterceptorTest, ARequestDroppedAfterItWasSentIsNotSentAgain) {
    auto api = makeClient();
    storeToken(*api, QStringLiteral("tok"));
    ManualClock clock;
    ScopedClock scoped(&clock);
    AttemptLog attempts(api->http(), clock);
    FaultRule drop;
    drop.pathPrefix = QStringLiteral("/appserver/api/auth/logout");
    drop.drop = true;
    server().control().addFault(drop);
    // Nothing advances the manual clock in this test, so a scheduled retry would leave this call
    // waiting instead of letting it return a failure.
    const HttpOutcome outcome = runTask(api->http().post(QStringLiteral("/api/auth/logout")));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, HttpErrorKind::connectionError);
    EXPECT_TRUE(outcome.error().requestMayHaveReachedServer);
    EXPECT_EQ(attempts.starts.size(), 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(InterceptorTest, AConnectionTimeoutIsRetried) {
    // A peer that accepts TCP but never answers the TLS handshake: the
    // connection is never usable.
    QTcpServer silent;
    // Port 0 lets the system choose a free port, which is read back for the base URL below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.append(silent.nextPendingConnection()); });
    ManualClock clock;
    ScopedClock scoped(&clock);
    HttpClientOptions http;
    http.baseUrl = QStringLiteral("https://127.0.0.1:%1/appserver").arg(silent.serverPort());
    auto api = makeClient({}, http);
    storeToken(*api, QStringLiteral("tok"));
    AttemptLog attempts(api->http(), clock);
    auto request = std::make_shared<HttpRequest>();
    request->path = QStringLiteral("/ping");
    auto pending = start(api->http().send(request));
    // Each round lets the 10 s connect bound run out and then passes the back-off: 200 ms after
    // the first attempt and 400 ms after the second. The 600 ms after the third releases nothing,
    // as the two retries are used up.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // held only shows that some connection has arrived; the number of starts is what ties the
        // wait to this round's attempt.
        ASSERT_TRUE(waitUntil([&] { return !held.isEmpty() && attempts.starts.size() == attempt; }));
        clock.advance(10'000);
        ASSERT_TRUE(waitUntil([&] { return attempts.finished == attempt; }));
        clock.advance(200 * attempt);
    }
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    ASSERT_FALSE(pending->value->ok());
    EXPECT_EQ(pending->value->error().kind, HttpErrorKind::connectionTimeout);
    EXPECT_EQ(attempts.starts.size(), 3);
    EXPECT_EQ(request->extra.value(request_keys::retryCount).toInt(), 2);
}

// While the WebSocket is still authenticated, a 401 over HTTP does not count as the end of the
// session. The caller still gets the failure, but the token is cleared and then stored again, with
// no logout.
TEST_F(InterceptorTest, A401WhileTheWebSocketHoldsTheSessionPutsTheTokenBack) {
    fakeWs(true);
    auto api = makeClient();
    api->attachSessionExpiry(std::make_shared<RealtimeSessionExpiry>(*api, ws));
    storeToken(*api, QStringLiteral("tok"));
    const qint64 before = api->tokenGeneration();
    const QVariantMap result = runTask(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    EXPECT_FALSE(result.value("success").toBool());
    EXPECT_EQ(result.value("statusCode").toInt(), 401);
    EXPECT_EQ(result.value("code").toString(), QStringLiteral("UNAUTHORIZED"));
    // Waited for rather than checked at once, because the caller's result may be ready before the
    // session handling has finished.
    ASSERT_TRUE(waitUntil([&] { return api->tokenGeneration() == before + 2; }));  // cleared, then re-seeded
    EXPECT_EQ(api->token(), QStringLiteral("tok"));
    EXPECT_TRUE(log().has(QStringLiteral("WARN"),
                          QStringLiteral("http 401 ignored (ws still authed) — re-seeding token instead of logout")));
    EXPECT_EQ(ws->logouts, 0);
}

// Same refusal as in the previous test, but with no authenticated WebSocket to vouch for the
// session, so the logout goes through and carries the text shown to the user.
TEST_F(InterceptorTest, A401WithoutTheWebSocketSessionLogsOut) {
    fakeWs(false);
    auto api = makeClient();
    api->attachSessionExpiry(std::make_shared<RealtimeSessionExpiry>(*api, ws));
    storeToken(*api, QStringLiteral("tok"));
    const QVariantMap result = runTask(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    EXPECT_EQ(result.value("statusCode").toInt(), 401);
    ASSERT_TRUE(waitUntil([&] { return ws->logouts == 1; }));
    EXPECT_EQ(ws->logoutReason, QStringLiteral("登录已过期，请重新登录"));
    // After a logout the token is absent, which differs from a stored empty string: an empty token
    // would still have a value.
    EXPECT_FALSE(api->token().has_value());
}

// Two refusals of one account's requests sent together end its session
// once, not once per answer.
TEST_F(InterceptorTest, ABurstOf401sOfOneAccountStartsTheExpiryOnce) {
    auto api = makeClient();
    auto expiry = std::make_shared<FakeSessionExpiry>();
    api->attachSessionExpiry(expiry);
    storeToken(*api, QStringLiteral("tok"));
    auto first = start(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    auto second = start(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    // Both requests were started with the same token before either result was awaited, so each
    // gets its own 401.
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(first->value->value("statusCode").toInt(), 401);
    EXPECT_EQ(second->value->value("statusCode").toInt(), 401);
    // Comparing the whole list checks the count together with the text; a second expiry would add
    // a second entry.
    EXPECT_EQ(expiry->messages, QStringList{QStringLiteral("登录已过期，请重新登录")});
    EXPECT_FALSE(api->token().has_value());
}

// Without a session there is nothing a 401 could end: a request that needs
// one is not sent, and a refusal of one sent with an empty token changes
// nothing, whatever the WebSocket's state.
TEST_F(InterceptorTest, WithoutASessionNothingIsSentAndNo401LogsOut) {
    fakeWs(false);
    auto api = makeClient();
    api->attachSessionExpiry(std::make_shared<RealtimeSessionExpiry>(*api, ws));

    const QVariantMap unsent = runTask(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    EXPECT_FALSE(unsent.value("success").toBool());
    EXPECT_TRUE(unsent.value("statusCode").isNull());
    // With no token stored, the request ends in the client, so the server's log stays empty and
    // the result has no status code.
    EXPECT_EQ(received(QStringLiteral("/api/auth/logout")), 0);

    storeToken(*api, QString());  // a token, but an empty one
    // Read after storing the empty token, since storing moves the generation as well; only a
    // change caused by the 401 could then show up.
    const qint64 generation = api->tokenGeneration();
    const QVariantMap refused = runTask(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    EXPECT_EQ(refused.value("statusCode").toInt(), 401);
    // The count is 1 and not 2 because the first request never left the client.
    EXPECT_EQ(received(QStringLiteral("/api/auth/logout")), 1);
    EXPECT_EQ(api->tokenGeneration(), generation);
    EXPECT_EQ(ws->logouts, 0);
}

// An answer is matched to its account, not just to the generation it was sent under. The slow ping
// leaves before the token is cleared and put back, so the generation has moved by 2 when its
// answer arrives, yet the answer is kept because the same token is in place again.
TEST_F(InterceptorTest, TheReSeededSameTokenKeepsOtherAnswersOfTheAccount) {
    fakeWs(true);
    auto api = makeClient();
    api->attachSessionExpiry(std::make_shared<RealtimeSessionExpiry>(*api, ws));
    storeToken(*api, QStringLiteral("tok"));
    // The delay has to outlast the whole refusal and re-seeding below; if the ping were answered
    // sooner, it would not cross the change of generation.
    delay(QStringLiteral("/ping"), 300);
    auto slow = start(api->requestAsResultMap(get(*api, QStringLiteral("/ping"))));
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("/ping")) == 1; }));
    const qint64 before = api->tokenGeneration();
    const QVariantMap refused = runTask(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    EXPECT_EQ(refused.value("statusCode").toInt(), 401);
    ASSERT_TRUE(waitUntil([&] { return api->tokenGeneration() == before + 2; }));
    ASSERT_TRUE(waitUntil([&] { return slow->done; }));
    EXPECT_TRUE(slow->value->value("success").toBool()) << slow->value->value("message").toString().toStdString();
    EXPECT_EQ(slow->value->value("message").toString(), QStringLiteral("pong"));
}

// The WebSocket is set as not authenticated, so a 401 for the current account would log out here.
// That nothing happens shows that the refusal was matched against the token it was sent with.
TEST_F(InterceptorTest, A401ForAnEarlierAccountChangesNothing) {
    fakeWs(false);
    auto api = makeClient();
    api->attachSessionExpiry(std::make_shared<RealtimeSessionExpiry>(*api, ws));
    storeToken(*api, QStringLiteral("old"));
    delay(QStringLiteral("/api/auth/logout"), 200);
    auto pending = start(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    ASSERT_TRUE(waitUntil([&] { return received(QStringLiteral("/api/auth/logout")) == 1; }));
    storeToken(*api, QStringLiteral("new"));
    // Taken after the new token is stored and while the old request is still delayed, so clearing
    // or re-seeding because of the late 401 would show as a difference.
    const qint64 generation = api->tokenGeneration();
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_EQ(pending->value->value("statusCode").toInt(),
              401);  // the caller still gets the failure
    EXPECT_EQ(api->token(), QStringLiteral("new"));
    EXPECT_EQ(api->tokenGeneration(), generation);
    EXPECT_EQ(ws->logouts, 0);
}

// Only the status differs from the logout case: the WebSocket could not save the session here
// either, so a 403 treated like a 401 would end in a logout.
TEST_F(InterceptorTest, ARefusalForLackOfRightsFailsThatRequestAndKeepsTheSession) {
    fakeWs(false);
    auto api = makeClient();
    api->attachSessionExpiry(std::make_shared<RealtimeSessionExpiry>(*api, ws));
    storeToken(*api, QStringLiteral("tok"));
    server::ScriptedAnswer forbidden;
    forbidden.method = "POST";
    // Scripts are given the full path with its prefix, while the client's paths are relative to
    // its base URL.
    forbidden.path = QStringLiteral("/appserver/api/group/kick");
    forbidden.status = 403;
    forbidden.headers = {{"Content-Type", "application/json"}};
    forbidden.body = R"({"message":"no permission","code":"FORBIDDEN"})";
    server().control().addScript(forbidden);
    const qint64 generation = api->tokenGeneration();

    const QVariantMap refused = runTask(api->requestAsResultMap(post(*api, QStringLiteral("/api/group/kick"))));
    EXPECT_FALSE(refused.value("success").toBool());
    EXPECT_EQ(refused.value("statusCode").toInt(), 403);
    EXPECT_EQ(refused.value("message").toString(), QStringLiteral("no permission"));
    // A following request shows that the session still works, and that the same token goes out
    // with it.
    const QVariantMap next = runTask(api->requestAsResultMap(get(*api, QStringLiteral("/ping"))));
    EXPECT_TRUE(next.value("success").toBool());
    EXPECT_EQ(lastReceived(QStringLiteral("/ping")).header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(api->token(), QStringLiteral("tok"));
    EXPECT_EQ(api->tokenGeneration(), generation);
    EXPECT_EQ(ws->logouts, 0);
}

// The first server sends the request on with a 302; where the request
// ends up decides which headers it may carry.
TEST_F(InterceptorTest, TheTokenAndDeviceHeadersNeverFollowARedirectToAnotherOrigin) {
    // A second server on the same host has its own port, which is enough to make it another
    // origin.
    ServerFixture other;
    auto api = makeClient();
    storeToken(*api, QStringLiteral("secret-token"));
    api->ensureClientInfo();
    // The target may be a bare path, which resolves against the server that answered and so stays
    // on its origin, or a full URL, which can lead elsewhere.
    auto redirect = [](ServerFixture& on, const QString& from, const QString& to) {
        server::ScriptedAnswer answer;
        answer.path = from;
        answer.status = 302;
        answer.headers = {{"Location", to.toUtf8()}};
        on.control().addScript(answer);
    };
    redirect(server(), QStringLiteral("/appserver/api/stay"), QStringLiteral("/appserver/ping"));
    redirect(server(), QStringLiteral("/appserver/api/leave"), other.api(QStringLiteral("/ping")));
    // The bounce takes two hops, out to /back on the other server and from there home again
    // through the next rule.
    redirect(server(), QStringLiteral("/appserver/api/bounce"), other.url(QStringLiteral("/back")));
    redirect(other, QStringLiteral("/back"), server().api(QStringLiteral("/ping")));

    const struct {
        const char* path;
        ServerFixture* landsOn;
        bool keepsHeaders;
    } cases[] = {
        {"/api/stay", &server(), true},     // same scheme, host and port
        {"/api/leave", &other, false},      // another port is another origin
        {"/api/bounce", &server(), false},  // back home after another origin
    };
    for (const auto& c : cases) {
        // Both logs are emptied for each case, because two of the three land on the same path of
        // the same server and the check below expects exactly one request.
        server().control().clearReceived();
        other.control().clearReceived();
        const HttpOutcome outcome = runTask(api->http().get(QString::fromLatin1(c.path)));
        ASSERT_TRUE(outcome.ok()) << c.path << ": " << outcome.error().message.toStdString();
        EXPECT_EQ(outcome.response().data.toMap().value("message").toString(), QStringLiteral("pong")) << c.path;
        const auto landed = c.landsOn->control().receivedFor(QStringLiteral("/appserver/ping"));
        ASSERT_EQ(landed.size(), 1) << c.path;
        const server::ReceivedRequest& r = landed.first();
        if (c.keepsHeaders) {
            EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer secret-token")) << c.path;
            EXPECT_EQ(r.header("X-Device-Id"), QByteArray("device-under-test")) << c.path;
            EXPECT_EQ(r.header("X-App-Version"), QByteArray("1.0.0+7")) << c.path;
        } else {
            // This also covers the bounce: although it ends on the original server, headers
            // dropped at the first foreign hop are not added again.
            EXPECT_TRUE(r.header("Authorization").isEmpty()) << c.path;
            EXPECT_TRUE(r.header("X-Device-Id").isEmpty()) << c.path;
            EXPECT_TRUE(r.header("X-App-Version").isEmpty()) << c.path;
        }
        // Nothing on the other server ever saw the token.
        for (const server::ReceivedRequest& seen : other.control().received()) {
            EXPECT_FALSE(seen.header("Authorization").contains("secret-token")) << c.path;
        }
    }
}

// A refusal ends the session only if it comes from the API's own origin. The WebSocket is not
// authenticated, so a 401 counted against the session would have logged out instead of leaving
// token and generation as they were.
TEST_F(InterceptorTest, A401FromTheHostARedirectLedToKeepsTheSession) {
    fakeWs(false);
    ServerFixture other;
    auto api = makeClient();
    api->attachSessionExpiry(std::make_shared<RealtimeSessionExpiry>(*api, ws));
    storeToken(*api, QStringLiteral("tok"));
    server::ScriptedAnswer away;
    away.path = QStringLiteral("/appserver/api/elsewhere");
    away.status = 302;
    // A full URL, so the redirect leaves the API's origin and the scripted 401 comes from the
    // other server.
    away.headers = {{"Location", other.url(QStringLiteral("/needs-login")).toUtf8()}};
    server().control().addScript(away);
    server::ScriptedAnswer refused;
    refused.path = QStringLiteral("/needs-login");
    refused.status = 401;
    refused.headers = {{"Content-Type", "application/json"}};
    refused.body = R"({"message":"login required","code":"UNAUTHORIZED"})";
    other.control().addScript(refused);
    const qint64 generation = api->tokenGeneration();

    const QVariantMap result = runTask(api->requestAsResultMap(get(*api, QStringLiteral("/api/elsewhere"))));
    EXPECT_FALSE(result.value("success").toBool());
    EXPECT_EQ(result.value("statusCode").toInt(), 401);  // the caller still learns of it
    EXPECT_EQ(api->token(), QStringLiteral("tok"));
    EXPECT_EQ(api->tokenGeneration(), generation);
    // The API's own 401 still ends the session.
    runTask(api->requestAsResultMap(post(*api, QStringLiteral("/api/auth/logout"))));
    // This also proves that the expiry handler was attached and working all along, so the
    // unchanged session above was not down to missing wiring.
    ASSERT_TRUE(waitUntil([&] { return ws->logouts == 1; }));
}

}  // namespace
}  // namespace qv::test
