/*
 * Tests where MediaKeyService gets its keys from and what it does with them: a push replaces the
 * whole set, a server answer is merged into it, and stored or legacy entries are loaded at
 * start-up. The fixture joins a real client and a test server that holds the keys "s1" and "s2"
 * with a manual clock, so waits of seconds pass by advancing the clock. Requests are counted to
 * show when the server is asked and when not. The final table test needs no server and uses a fake
 * storage that records the order of its changes.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "account_store.h"
#include "core/base/with_timeout.h"
#include "core/boot/boot_steps.h"
#include "core/net/net_fixture.h"
#include "core/sdk/preferences_store.h"
#include "media/media_key_service.h"
#include "media/media_key_storage.h"
#include "media_store.h"
#include "support/fake_media_key_storage.h"
#include "server_control.h"

namespace qv {
namespace {

using test::runTask;

const QString kStore = MediaKeyService::kStorageKey;

// 32 bytes is the key length of AES-256. Using a different fill character for each key makes
// mixed-up keys show.
QString b64(char fill) { return QString::fromLatin1(QByteArray(32, fill).toBase64()); }

// No "alg" is given here, so tests that find one in storage see the service's default.
QVariantMap keySet(const QString& current, const QVariantList& keys) {
    return {{"currentKeyId", current}, {"keys", keys}};
}

QVariantMap keyEntry(const QString& id, const QString& keyB64) { return {{"keyId", id}, {"keyB64", keyB64}}; }

class MediaKeyServiceTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // The clock stands still from here on and moves only by advance(), which makes the waits
        // and the miss period exact to the millisecond.
        clock.setNowMs(1'700'000'000'000);
        scopedClock = std::make_unique<ScopedClock>(&clock);
        server::UserRecord user;
        server().server().accounts().createUser("keys", "pw-123456", "keys", {}, 0, {}, &user);
        const QString token = server().server().accounts().createSession(user.id, {"dev", "dev", "windows", "1.0+1"});
        api = makeClient(std::make_shared<test::FakeStoredToken>(token));
        api->setToken(token);
        // The service gets a plain pointer to the HTTP client inside api, so api has to be made
        // first.
        service = std::make_unique<MediaKeyService>(&api->http(), std::make_shared<DeviceMediaKeyStorage>());
        // This is what the server answers when asked: two keys, with "s2" as the current one.
        server().server().media().setKeySet("s2", {{"s1", QByteArray(32, 'a')}, {"s2", QByteArray(32, 'b')}});
    }
    // Taken down in the reverse order of SetUp: the service before the client it points into, and
    // the clock override before the server fixture.
    void TearDown() override {
        service.reset();
        api.reset();
        scopedClock.reset();
        NetTest::TearDown();
    }
    int keyRequests() {
        return static_cast<int>(server().control().receivedFor("/appserver/api/media/keys/current").size());
    }
    // Reads the protected storage directly and not through the service, so a test sees what was
    // really written. A missing entry gives an empty object.
    QJsonObject stored() const {
        const auto text = SecureStorage::instance().readEntry(kStore);
        return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
    }
    void accept(const QVariantMap& set) { runTask(service->acceptPush(set)); }

    // Declared before scopedClock, which holds its address; members are destroyed in reverse
    // order, so the clock outlives its user.
    ManualClock clock;
    std::unique_ptr<ScopedClock> scopedClock;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<MediaKeyService> service;
};

TEST_F(MediaKeyServiceTest, PushesReplaceTheSetOrChangeNothing) {
    accept(keySet("k1", {keyEntry("k1", b64('1')), keyEntry("k2", b64('2'))}));
    ASSERT_EQ(service->keyIds(), QStringList({"k1", "k2"}));
    // A copy of the stored form, against which each rejected set is compared below.
    const QJsonObject before = stored();
    EXPECT_EQ(before.value("alg").toString(), "AES-256-GCM");
    EXPECT_EQ(before.value("keys").toObject().value("k2").toString(), b64('2'));

    struct Case {
        const char* name;
        QVariantMap set;
        bool consoleError;
    };
    // A set without "keys" or without a current id is skipped silently, while a malformed entry is
    // reported once. One bad entry rejects the whole set: "k9" is valid in the first malformed
    // case and is still not taken.
    const QList<Case> unchanged{
        {"no keys", {{"currentKeyId", "k9"}}, false},
        {"no current id", {{"keys", QVariantList{keyEntry("k9", b64('9'))}}}, false},
        // A malformed set never wipes the working keys.
        {"second lacks keyB64", keySet("k9", {keyEntry("k9", b64('9')), QVariantMap{{"keyId", "k8"}}}), true},
        {"bad base64", keySet("k9", {keyEntry("k9", "@@not base64@@")}), true},
        {"element not a map", keySet("k9", {QVariant("k9")}), true},
        {"id not a text", keySet("k9", {QVariantMap{{"keyId", 9}, {"keyB64", b64('9')}}}), true},
    };
    for (const Case& c : unchanged) {
        // Console lines add up over the cases, so each case is judged by the increase and not by
        // the total.
        const int errors = consoleCount("[MediaKeyService] acceptPush error: ");
        accept(c.set);
        EXPECT_EQ(service->keyIds(), QStringList({"k1", "k2"})) << c.name;
        EXPECT_EQ(service->currentKeyId(), "k1") << c.name;
        EXPECT_EQ(stored(), before) << c.name;
        EXPECT_EQ(consoleCount("[MediaKeyService] acceptPush error: "), errors + (c.consoleError ? 1 : 0)) << c.name;
    }
    // The errors reported above must not carry key material, so no line may contain the text of
    // the rejected key.
    for (const QString& line : consoleLines()) {
        EXPECT_FALSE(line.contains(b64('9'))) << line.toStdString();
    }

    // An empty list is not the same as a missing one: it is a valid set and clears all keys. The
    // given "alg" is stored as it came.
    QVariantMap empty = keySet("k5", {});
    empty.insert("alg", "X-ALG");
    accept(empty);
    EXPECT_TRUE(service->keyIds().isEmpty());
    EXPECT_EQ(stored(), QJsonObject({{"currentKeyId", "k5"}, {"alg", "X-ALG"}, {"keys", QJsonObject()}}));
}

TEST_F(MediaKeyServiceTest, UnknownIdsAskTheServerOnceAndMerge) {
    accept(keySet("k1", {keyEntry("k1", b64('1'))}));
    // A known id is answered from memory, without a request.
    ASSERT_TRUE(runTask(service->keyFor("k1")).has_value());
    EXPECT_EQ(keyRequests(), 0);

    // Two lookups at once share one request; the server's set is merged in.
    auto a = test::start(service->keyFor("s1"));
    auto b = test::start(service->keyFor("s1"));
    ASSERT_TRUE(test::waitUntil([&] { return a->done && b->done; }));
    EXPECT_EQ(keyRequests(), 1);
    // There are two layers here: the outer value is the finished task's result, the inner one the
    // key, which may be absent.
    ASSERT_TRUE(a->value->has_value());
    EXPECT_EQ((*a->value)->key, QByteArray(32, 'a'));
    EXPECT_EQ(*b->value, *a->value);
    // "k1" is not on the server and survives, since an answer is merged where a push would
    // replace. The current id does move, to the server's "s2".
    EXPECT_EQ(service->keyIds(), QStringList({"k1", "s1", "s2"}));
    EXPECT_EQ(service->currentKeyId(), "s2");
    EXPECT_TRUE(stored().value("keys").toObject().contains("k1"));

    // An id the server lacks: null, and not asked for again for a while.
    EXPECT_FALSE(runTask(service->keyFor("gone")).has_value());
    // The second request in all: one for "s1" and one for "gone".
    EXPECT_EQ(keyRequests(), 2);
    EXPECT_FALSE(runTask(service->keyFor("gone")).has_value());
    EXPECT_EQ(keyRequests(), 2);
    // The miss has lapsed once exactly kMissCacheMs has passed, so the next lookup asks again.
    clock.advance(MediaKeyService::kMissCacheMs);
    EXPECT_FALSE(runTask(service->keyFor("gone")).has_value());
    EXPECT_EQ(keyRequests(), 3);
}

TEST_F(MediaKeyServiceTest, FailedAnswersGiveNull) {
    // A refusal inside a 200 answer counts as a failure just like the 500 below; both end as null
    // and not as an exception.
    server().server().media().setKeyAnswer(200, QJsonObject{{"success", false}});
    EXPECT_FALSE(runTask(service->keyFor("s1")).has_value());
    server().server().media().setKeyAnswer(500, QJsonObject{{"success", false}});
    EXPECT_FALSE(runTask(service->fetchCurrent()).has_value());
    EXPECT_TRUE(consoleHas("[MediaKeyService] HTTP fallback failed: "));
    EXPECT_TRUE(service->keyIds().isEmpty());
    // success without a data object reaches the caller.
    server().server().media().setKeyAnswer(200, QJsonObject{{"success", true}});
    // Unlike the failures above, this one is thrown, so a caller of fetchCurrent() must be ready
    // for an exception as well as for null.
    EXPECT_THROW(runTask(service->fetchCurrent()), std::runtime_error);
}

TEST_F(MediaKeyServiceTest, CurrentKeyWaitsForAPushThenAsks) {
    // No key and no push: after 5 s, the answer of one request.
    auto waiting = test::start(service->currentKey());
    EXPECT_FALSE(waiting->done);
    // One millisecond short of the limit nothing has been asked yet; the last one sets off the
    // request.
    clock.advance(MediaKeyService::kReadyWaitMs - 1);
    EXPECT_FALSE(waiting->done);
    EXPECT_EQ(keyRequests(), 0);
    clock.advance(1);
    // The clock is manual but the HTTP exchange is real, so its answer still has to be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return waiting->done; }));
    ASSERT_TRUE(waiting->value->has_value());
    EXPECT_EQ((*waiting->value)->keyId, "s2");
    EXPECT_EQ(keyRequests(), 1);
}

TEST_F(MediaKeyServiceTest, CurrentKeyTakesAPushDuringItsWait) {
    auto first = test::start(service->currentKey());
    // The push ends the wait by itself: the clock has not moved since currentKey() was called.
    accept(keySet("p1", {keyEntry("p1", b64('p'))}));
    ASSERT_TRUE(test::waitUntil([&] { return first->done; }));
    ASSERT_TRUE(first->value->has_value());
    EXPECT_EQ((*first->value)->keyId, "p1");

    // A set naming a current id that it lacks: null, and no request.
    accept(keySet("absent", {keyEntry("p1", b64('p'))}));
    EXPECT_FALSE(runTask(service->currentKey()).has_value());
    // The count covers both halves of the test, the push during the wait and the missing current
    // id.
    EXPECT_EQ(keyRequests(), 0);
}

TEST_F(MediaKeyServiceTest, StartUpLoadsStoredAndLegacyKeys) {
    // A plain entry of an older store is taken over and moved.
    PreferencesStore::backend().setString(kStore, R"({"currentKeyId":"old","keys":{"old":")" + b64('o') + R"("}})");
    runTask(service->loadFromStorage());
    EXPECT_EQ(service->keyIds(), QStringList({"old"}));
    // The entry has moved: it is gone from the plain preferences and is found in the protected
    // storage.
    EXPECT_FALSE(PreferencesStore::backend().getString(kStore).has_value());
    EXPECT_TRUE(stored().value("keys").toObject().contains("old"));

    // A stored text without keys still sets the current id.
    MediaKeyService second(&api->http(), std::make_shared<DeviceMediaKeyStorage>());
    // A separate service starts with no keys, so what it knows afterwards can only come from this
    // text. The write also replaces what the first service stored.
    SecureStorage::instance().writeEntry(kStore, R"({"currentKeyId":"c7"})");
    runTask(second.loadFromStorage());
    EXPECT_EQ(second.currentKeyId(), "c7");
    EXPECT_TRUE(second.keyIds().isEmpty());

    // The legacy entry replaces the set, is stored and removed.
    MediaKeyService third(&api->http(), std::make_shared<DeviceMediaKeyStorage>());
    PreferencesStore::backend().setString(MediaKeyService::kLegacyKey,
                                          R"({"currentKeyId":"L1","keys":{"L1":")" + b64('L') + R"("}})");
    // bootLoad() covers the legacy entry too. The "c7" text is still in protected storage at this
    // point, and the legacy set takes its place.
    runTask(third.bootLoad());
    EXPECT_EQ(third.keyIds(), QStringList({"L1"}));
    EXPECT_EQ(stored().value("currentKeyId").toString(), "L1");
    // The legacy text names no algorithm, so the default was filled in.
    EXPECT_EQ(stored().value("alg").toString(), "AES-256-GCM");
    EXPECT_FALSE(PreferencesStore::backend().getString(MediaKeyService::kLegacyKey).has_value());
    // None of the three services asked the server during start-up.
    EXPECT_EQ(keyRequests(), 0);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The start-up sequence against a server that never answers ends at once:
// the current key is warmed up behind it, asking the server once its 5 s
// wait for a push is over.
TEST_F(MediaKeyServiceTest, StartUpSequenceDoesNotWaitForASilentServer) {
    server::FaultRule rule;
    // The prefix also covers the "/current" path that keyRequests() counts. A hanging request is
    // still counted as received.
    rule.pathPrefix = "/appserver/api/media/keys";
    rule.hang = true;
    server().control().addFault(rule);
    auto bounded = test::start(withTimeout(service->bootLoad(), BootSteps::kMediaKeysBoundMs));
    ASSERT_TRUE(test::waitUntil([&] { return bounded->done; }));
    // The clock has not moved, so bootLoad() ended without sitting out the wait for a push.
    EXPECT_TRUE(*bounded->value);
    EXPECT_EQ(keyRequests(), 0);
    clock.advance(MediaKeyService::kReadyWaitMs);
    EXPECT_TRUE(test::waitUntil([&] { return keyRequests() == 1; }));
    // The client goes away: its request ends, and so does the warm-up.
    api.reset();
    // TearDown() resets api again later, which does nothing on an empty pointer.
    EXPECT_TRUE(test::waitUntil([&] { return consoleHas("[MediaKeyService] HTTP fallback failed: "); }));
}

// An older entry goes only after the set is in protected storage: a client
// ended between the two finds its keys in one place or the other. An entry
// that cannot be read is left where it is.
TEST(MediaKeyMigrationTest, AnOlderEntryIsRemovedOnlyOnceItsSetIsStoredProtected) {
    const QString set = R"({"currentKeyId":"m1","keys":{"m1":")" + b64('m') + R"("}})";
    const QString legacy = MediaKeyService::kLegacyKey;
    // An empty text means that no such entry is planted. "changes" lists the writes and removals
    // in the order they must happen.
    const struct {
        const char* name;
        QString plain;
        QString legacyText;
        QStringList changes;
        QStringList keyIds;
    } cases[] = {
        {"plain", set, {}, {"write " + kStore, "remove " + kStore}, {"m1"}},
        {"unreadable plain", "{not json", {}, {}, {}},
        {"legacy", {}, set, {"write " + kStore, "remove " + legacy}, {"m1"}},
    };
    for (const auto& c : cases) {
        const auto storage = std::make_shared<test::FakeMediaKeyStorage>();
        if (!c.plain.isEmpty()) storage->plainEntries.insert(kStore, c.plain);
        if (!c.legacyText.isEmpty()) storage->legacyEntries.insert(legacy, c.legacyText);
        // There is no HTTP client, so the keys can only come from the planted entries.
        MediaKeyService service(nullptr, storage);
        runTask(service.loadFromStorage());
        runTask(service.migrateLegacyKeys());
        // Comparing whole lists checks the order as well: a removal before the write would fail
        // even if both took place.
        EXPECT_EQ(storage->changes, c.changes) << c.name;
        EXPECT_EQ(service.keyIds(), c.keyIds) << c.name;
        // The plain entry may remain only where it was planted and nothing was changed, which is
        // the unreadable case.
        EXPECT_EQ(storage->plainEntries.contains(kStore), c.changes.isEmpty() && !c.plain.isEmpty()) << c.name;
    }
}

}  // namespace
}  // namespace qv
