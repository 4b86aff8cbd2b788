/*
 * Checks the client that holds the login token: when a change moves its generation, how loads of
 * the stored token share one read or fail when the token changes meanwhile, and how base URLs are
 * applied. A GatedTokenReader keeps the storage read pending until release(), which lets a test
 * act in between. Most tests make their own client; the one that initializes the SDK works on the
 * process-wide instance.
 */
#include "core/net/api_wiring.h"
#include "net_fixture.h"

namespace qv::test {
namespace {

class ApiClientTest : public NetTest {};

TEST_F(ApiClientTest, EveryTokenChangeMovesTheGenerationOnce) {
    auto api = makeClient();
    EXPECT_EQ(api->tokenGeneration(), 0);
    api->clearToken();  // forced, even without a token
    EXPECT_EQ(api->tokenGeneration(), 1);
    api->setToken(QStringLiteral("a"));
    // Setting the same token again changes nothing, so the generation goes from 1 to 2 for both
    // calls; the forced call below moves it to 3 with the token unchanged.
    api->setToken(QStringLiteral("a"));
    EXPECT_EQ(api->tokenGeneration(), 2);
    api->setToken(QStringLiteral("a"), true);
    EXPECT_EQ(api->tokenGeneration(), 3);
    const qint64 session = api->accountSession();
    api->setToken(QStringLiteral("b"));
    EXPECT_EQ(api->tokenGeneration(), 4);
    EXPECT_NE(api->accountSession(), session);
}

TEST_F(ApiClientTest, ConcurrentSnapshotLoadsShareOneRead) {
    GatedTokenReader gate;
    gate.stored = QStringLiteral("stored-token");
    auto api = makeClient(gate.reader());
    auto first = start(api->loadAuthSnapshot());
    auto second = start(api->loadAuthSnapshot());
    // Both loads have started by now and wait on the gate, so a second read would show in
    // gate.reads.
    ASSERT_TRUE(gate.pending());
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(gate.reads, 1);
    // The stored token differs from the (empty) one in memory: it replaces it.
    EXPECT_EQ(first->value->token, QStringLiteral("stored-token"));
    EXPECT_EQ(first->value->generation, 1);
    EXPECT_EQ(second->value->generation, first->value->generation);
    EXPECT_EQ(api->token(), QStringLiteral("stored-token"));
}

TEST_F(ApiClientTest, SnapshotFailsWhenTheTokenChangesDuringTheRead) {
    GatedTokenReader gate;
    auto api = makeClient(gate.reader());
    bool failed = false;
    // The pointers are parameters, not captures: the lambda object dies at the end of this
    // statement while the coroutine still waits, and only parameters are copied into its frame.
    [](ApiClient* client, bool* flag) -> QCoro::Task<void> {
        try {
            co_await client->loadAuthSnapshot();
        } catch (const AccountChangedDuringAuth&) {
            *flag = true;
        }
    }(api.get(), &failed);
    api->setToken(QStringLiteral("logged-in"));
    // The read now returns the very token held in memory, yet the load fails: the change during
    // the read counts, not a difference in value.
    gate.stored = QStringLiteral("logged-in");
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    // The next load reads again, for the new generation.
    auto next = start(api->loadAuthSnapshot());
    ASSERT_TRUE(gate.pending());
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return next->done; }));
    EXPECT_EQ(gate.reads, 2);
    EXPECT_EQ(next->value->token, QStringLiteral("logged-in"));
    EXPECT_EQ(next->value->generation, api->tokenGeneration());
}

TEST_F(ApiClientTest, BaseUrlEmptyAcceptedHostlessRefusedAfterCurrentBaseMoved) {
    auto api = makeClient();
    api->setBaseUrl(QString());
    EXPECT_EQ(api->http().baseUrl(), QString());
    EXPECT_THROW(api->setBaseUrl(QStringLiteral("not a url")), std::invalid_argument);
    // The process-wide address is set before the URL is checked, so after the exception it differs
    // from the client's own.
    EXPECT_EQ(currentApiBaseUrl(), QStringLiteral("not a url"));
    EXPECT_EQ(api->http().baseUrl(), QString());
}

TEST_F(ApiClientTest, InitializeTwiceLeavesTheClientOnTheSecondUrl) {
    // Attached before initialize(), so that the configured address reaches the client; detached at
    // the end for the tests that follow.
    ChatSdk::attach(std::make_shared<ApiClientEndpoints>(ApiClient::instance()));
    SdkConfiguration first;
    first.endpoints.apiBaseUrl = QStringLiteral("https://first.example/appserver");
    ChatSdk::initialize(first);
    EXPECT_EQ(ApiClient::instance().http().baseUrl(), first.endpoints.apiBaseUrl);
    SdkConfiguration second;
    second.endpoints.apiBaseUrl = server().server().apiBaseUrl();
    ChatSdk::initialize(second);
    EXPECT_EQ(ApiClient::instance().http().baseUrl(), second.endpoints.apiBaseUrl);
    EXPECT_EQ(currentApiBaseUrl(), second.endpoints.apiBaseUrl);
    ChatSdk::attach(nullptr);
}

TEST_F(ApiClientTest, AccountFingerprints) {
    EXPECT_EQ(accountFingerprint(std::nullopt), QStringLiteral("anonymous"));
    EXPECT_EQ(accountFingerprint(QString()), QStringLiteral("anonymous"));
    EXPECT_EQ(accountFingerprint(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST_F(ApiClientTest, TheGuardedAccessorsNeedTheSdk) {
    auto api = makeClient();
    // The client is made first; from here on the guarded calls throw.
    ChatSdk::resetForTests();
    EXPECT_THROW(api->httpClient(), ChatSdkStateError);
    EXPECT_THROW(api->applyBaseUrl(QStringLiteral("https://x.example")), ChatSdkStateError);
    EXPECT_THROW(api->setTokenChecked(QStringLiteral("t")), ChatSdkStateError);
}

}  // namespace
}  // namespace qv::test
