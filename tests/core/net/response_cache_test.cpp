/*
 * Runs a client against the scripted test server under a hand-moved clock, and tells a cached
 * answer from a fetched one in two ways: the fromCache flag and the number of requests the server
 * logged. The timing and account tests fetch a path, move the clock or change the token, and fetch
 * it again. The clock must be in place before the client is built and must outlast it. The last
 * two tests skip the network and call the key function and a separate store directly.
 */
#include "core/net/response_cache.h"
#include "net_fixture.h"

namespace qv::test {
namespace {

using server::ScriptedAnswer;

class ResponseCacheTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // Installed before the client exists and removed after it in TearDown, so the client runs
        // under clock_ for its whole life and no test has to wait in real time.
        scoped_ = std::make_unique<ScopedClock>(&clock_);
        api_ = makeClient();
        storeToken(*api_, QStringLiteral("token-a"));
    }
    void TearDown() override {
        api_.reset();
        scoped_.reset();
        NetTest::TearDown();
    }
    // apiPath is given without the /appserver prefix, which is added both here and in received(),
    // so the two must be passed the same string.
    void script(const QString& apiPath, const HttpHeaders& headers,
                const QByteArray& body = R"({"success":true,"data":1})", const QByteArray& method = "GET") {
        ScriptedAnswer answer;
        answer.method = method;
        answer.path = QStringLiteral("/appserver") + apiPath;
        answer.headers = headers;
        answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        answer.body = body;
        server().control().addScript(answer);
    }
    int received(const QString& apiPath) {
        return static_cast<int>(server().control().receivedFor(QStringLiteral("/appserver") + apiPath).size());
    }
    HttpOutcome get(const QString& path, QVariantMap extra = {}) { return runTask(api_->http().get(path, {}, extra)); }

    ManualClock clock_;
    std::unique_ptr<ScopedClock> scoped_;
    std::unique_ptr<ApiClient> api_;
};

TEST_F(ResponseCacheTest, AFreshEntryAnswersWithoutARequest) {
    script(QStringLiteral("/api/fresh"), {{"Cache-Control", "max-age=60"}});
    const HttpOutcome first = get(QStringLiteral("/api/fresh"));
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(first.response().fromCache);
    // One second short of max-age=60, so the entry is still fresh and the server sees no second
    // request.
    clock_.advance(59'000);
    const HttpOutcome second = get(QStringLiteral("/api/fresh"));
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(second.response().fromCache);
    EXPECT_EQ(second.response().data, first.response().data);
    EXPECT_EQ(received(QStringLiteral("/api/fresh")), 1);
}

TEST_F(ResponseCacheTest, AStaleEntryIsRevalidatedWithItsValidator) {
    script(QStringLiteral("/api/stale"), {{"Cache-Control", "max-age=10"}, {"ETag", "\"v1\""}});
    ASSERT_TRUE(get(QStringLiteral("/api/stale")).ok());
    clock_.advance(11'000);
    const HttpOutcome revalidated = get(QStringLiteral("/api/stale"));
    ASSERT_TRUE(revalidated.ok());
    // The server's second answer is a 304, yet the caller gets status 200 and the stored body,
    // marked as cached.
    EXPECT_EQ(revalidated.response().status, 200);
    EXPECT_TRUE(revalidated.response().fromCache);
    EXPECT_EQ(revalidated.response().data.toMap().value("data").toInt(), 1);
    const auto log = server().control().receivedFor(QStringLiteral("/appserver/api/stale"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1].header("If-None-Match"), QByteArray("\"v1\""));
    // The 304 made the entry fresh again.
    ASSERT_TRUE(get(QStringLiteral("/api/stale")).ok());
    EXPECT_EQ(received(QStringLiteral("/api/stale")), 2);
}

TEST_F(ResponseCacheTest, TwoAccountsNeverShareAnAnswer) {
    script(QStringLiteral("/api/mine"), {{"Cache-Control", "max-age=60"}});
    ASSERT_TRUE(get(QStringLiteral("/api/mine")).ok());
    // The URL is unchanged and the clock has not moved, so only the new token can cause the miss.
    storeToken(*api_, QStringLiteral("token-b"));
    const HttpOutcome other = get(QStringLiteral("/api/mine"));
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(other.response().fromCache);
    EXPECT_EQ(received(QStringLiteral("/api/mine")), 2);
    // Nor does a new generation of the same token (a new login) reuse it.
    storeToken(*api_, QStringLiteral("token-a"));
    EXPECT_FALSE(get(QStringLiteral("/api/mine")).response().fromCache);
    EXPECT_EQ(received(QStringLiteral("/api/mine")), 3);
}

TEST_F(ResponseCacheTest, WhatIsNeverStored) {
    // POST, no-store, a 3 MiB answer, an answer without freshness or
    // validator, and a request that opts out of the cache.
    script(QStringLiteral("/api/post"), {{"Cache-Control", "max-age=60"}}, R"({"success":true})", "POST");
    script(QStringLiteral("/api/nostore"), {{"Cache-Control", "no-store, max-age=60"}});
    script(QStringLiteral("/api/big"), {{"Cache-Control", "max-age=60"}},
           "{\"data\":\"" + QByteArray(3 * 1024 * 1024, 'x') + "\"}");
    script(QStringLiteral("/api/plain"), {});
    script(QStringLiteral("/api/optout"), {{"Cache-Control", "max-age=60"}});
    // The second round is the real check: a path answered from the cache would stop at one request
    // instead of two.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(runTask(api_->http().post(QStringLiteral("/api/post"))).ok());
        ASSERT_TRUE(get(QStringLiteral("/api/nostore")).ok());
        const HttpOutcome big = get(QStringLiteral("/api/big"));
        ASSERT_TRUE(big.ok());
        EXPECT_GT(big.response().bytes.size(), 3 * 1024 * 1024);
        ASSERT_TRUE(get(QStringLiteral("/api/plain")).ok());
        auto request = std::make_shared<HttpRequest>();
        request->path = QStringLiteral("/api/optout");
        CacheSettings optOut;
        optOut.policy = CacheSettings::Policy::noCache;
        request->cache = optOut;
        ASSERT_TRUE(runTask(api_->http().send(request)).ok());
    }
    for (const char* path : {"/api/post", "/api/nostore", "/api/big", "/api/plain", "/api/optout"}) {
        EXPECT_EQ(received(QLatin1String(path)), 2) << path;
    }
    // Needed besides the request counts, because an entry stored without freshness could still
    // cause a request in each round and go unnoticed there.
    EXPECT_EQ(api_->responseCache().count(), 0);
}

TEST_F(ResponseCacheTest, NoEntryIsUsedLaterThan300SecondsAfterItWasStored) {
    script(QStringLiteral("/api/long"), {{"Cache-Control", "max-age=3600"}});
    ASSERT_TRUE(get(QStringLiteral("/api/long")).ok());
    clock_.advance(300'000);
    EXPECT_TRUE(get(QStringLiteral("/api/long")).response().fromCache);
    // At exactly 300 s the entry still answers; at 301 s it does not, although max-age=3600 would
    // leave another 3299 s.
    clock_.advance(1'000);
    EXPECT_FALSE(get(QStringLiteral("/api/long")).response().fromCache);
    EXPECT_EQ(received(QStringLiteral("/api/long")), 2);
}

TEST_F(ResponseCacheTest, KeysNameTheUrlAndTheAccount) {
    const QUrl url(QStringLiteral("https://api.example/appserver/api/x?a=1"));
    EXPECT_EQ(responseCacheKey(url, {}), QStringLiteral("https://api.example/appserver/api/x?a=1|account=anonymous"));
    const QString key = responseCacheKey(url, {{"authorization", "Bearer t"}});
    EXPECT_TRUE(key.startsWith(QStringLiteral("https://api.example/appserver/api/x?a=1|account=")));
    // 9 is the length of "|account=" and 64 that of the account part, which takes the place of the
    // 8 characters of "Bearer t".
    EXPECT_EQ(key.size(), url.toString().size() + 9 + 64);
    EXPECT_NE(key, responseCacheKey(url, {{"Authorization", "Bearer u"}}));
}

TEST_F(ResponseCacheTest, TheStoreEvictsTheLeastRecentlyUsed) {
    ResponseCache store;
    // Only size is set, since the store adds up this field and not the real content.
    auto entry = [](qint64 size) {
        ResponseCache::Entry e;
        e.size = size;
        return e;
    };
    const qint64 mib = 1024 * 1024;
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(store.put(QString::number(i), entry(2 * mib)));
    }
    EXPECT_EQ(store.totalBytes(), 50 * mib);
    ASSERT_NE(store.find(QStringLiteral("0")), nullptr);  // now the most recently used
    // The store holds 50 MiB, so 1 MiB more forces an eviction. Entry 0 was just looked up, which
    // leaves 1 as the oldest; dropping its 2 MiB gives 50 - 2 + 1 = 49 MiB.
    ASSERT_TRUE(store.put(QStringLiteral("new"), entry(mib)));
    EXPECT_NE(store.find(QStringLiteral("0")), nullptr);
    EXPECT_EQ(store.find(QStringLiteral("1")), nullptr);
    EXPECT_LE(store.totalBytes(), ResponseCache::kMaxTotalBytes);
    EXPECT_FALSE(store.put(QStringLiteral("too big"), entry(ResponseCache::kMaxEntryBytes + 1)));
}

}  // namespace
}  // namespace qv::test
