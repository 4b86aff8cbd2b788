/*
 * Drives the moments API client, the service above it and the stored form of posts, each test
 * starting from a signed-in account. script() fixes the status and body of one request where a
 * test needs a reply of its own; the other requests are answered by the fixture's server, whose
 * store the tests also read and change directly. The API layer turns replies into plain values or
 * a MomentsError, and the service adds its own messages, the badge and the cache. runTask() waits
 * for each coroutine, so every step is finished before its effects are checked.
 */
#include "features/moments/moments_fixture.h"

#include <QJsonArray>

#include "core/base/debug_console.h"
#include "data/db/sqlite_connection.h"
#include "features/moments/moments_api.h"
#include "core/sdk/preferences_store.h"
#include "support/fake_moment_badge.h"
#include "support/fake_moment_cache.h"
#include "support/fake_moment_server.h"

namespace qv {
namespace {

using test::runTask;

class MomentsServiceTest : public test::MomentsFixture {
protected:
    // The fixture's own set-up has to come first; the sign-in then gives each test the account
    // that its requests are made as.
    void SetUp() override {
        MomentsFixture::SetUp();
        signInMe();
    }
    // Changes rows behind the cache's back, to bring about column values that the save calls are
    // not asked to write. The job holds its own copy of the statement, and runTask() waits for it,
    // so the change is in place when this returns.
    void sql(const QString& statement) {
        auto handle = runTask(db().getDatabase());
        auto job = [statement](db::SqliteConnection& c) { c.execute(statement); };
        runTask(handle->run(std::move(job)));
    }

    MomentApiService api;
};

// A reply counts as success only when its "success" is the JSON value true. The string "true" and
// a body that is an array both read as a refusal, and neither throws.
TEST_F(MomentsServiceTest, RepliesCountAsSuccessOnlyForTheBooleanTrue) {
    struct Case {
        const char* body;
        bool like;
    };
    for (const Case& c : std::vector<Case>{{R"({"success":true})", true},
                                           {R"({"success":false})", false},
                                           {R"({"success":"true"})", false},
                                           {R"([1])", false}}) {
        // All the replies carry status 200, so that the body alone decides the result.
        script("POST", "/api/moments/5/like", 200, c.body);
        EXPECT_EQ(runTask(api.like("5")), c.like) << c.body;
    }
    // A 200 refusal of a delete is no deletion, as for a comment.
    script("DELETE", "/api/moments/5", 200, R"({"success":false})");
    EXPECT_FALSE(runTask(api.deleteMoment("5")));
    script("DELETE", "/api/moments/comment/9", 200, R"({"success":false})");
    EXPECT_FALSE(runTask(api.deleteComment("9")));
}

// The count comes from data.count or, where data holds none, from a top-level count:
// {"count":7,"data":3} gives 7. With neither the result is 0, and the string "5" is not converted
// but gives 0 as well.
TEST_F(MomentsServiceTest, CountersReadOnlyTheirNamedPlaces) {
    struct Case {
        const char* body;
        qint64 count;
    };
    for (const Case& c : std::vector<Case>{{R"({"data":{"count":5}})", 5},
                                           {R"({"count":7,"data":3})", 7},
                                           {R"({"data":{}})", 0},
                                           {R"({"data":{"count":"5"}})", 0}}) {
        script("GET", "/api/moments/unread-count", 200, c.body);
        EXPECT_EQ(runTask(api.getUnreadCount()), c.count) << c.body;
    }
    // A reply that cannot be read ends as 0 for the caller and this line in the console, which is
    // why the loop above needs no exception handling.
    EXPECT_TRUE(consoleHas("[MomentApiService] getUnreadCount error: "));
    // Unlike the count, the timestamp has no top-level fallback: a bare latestTimestamp of 9 is
    // ignored and 0 comes back.
    script("GET", "/api/moments/latest-timestamp", 200, R"({"latestTimestamp":9})");
    EXPECT_EQ(runTask(api.getLatestTimestamp()), 0);
}

// Marking the feed seen clears the badge and stores the newest post time as
// seen: the badge's, else the server's, which the badge then keeps.
TEST_F(MomentsServiceTest, MarkingTheFeedSeenClearsTheBadgeAndStoresTheNewestTime) {
    // Only the badge is a fake. With null for the other two arguments the service still reaches
    // the scripted replies, as the 2500 below shows.
    auto badge = std::make_shared<test::FakeMomentBadge>();
    MomentService service(nullptr, nullptr, badge);
    const QString seen = QStringLiteral("lastViewedMomentTimestamp");

    // The badge knows a time of its own here, so 1500 is stored with no reply scripted for the
    // server.
    badge->latest = 1500;
    runTask(service.markMomentsViewed());
    EXPECT_EQ(badge->resets, 1);
    EXPECT_EQ(PreferencesStore::backend().getInt(seen), 1500);

    // Zero means that the badge knows no post. The service then asks the server, and the 2500 it
    // gets must end up in both places, the badge and the preferences.
    badge->latest = 0;
    script("GET", "/api/moments/latest-timestamp", 200, R"({"data":{"latestTimestamp":2500}})");
    runTask(service.markMomentsViewed());
    EXPECT_EQ(badge->resets, 2);
    EXPECT_EQ(badge->latest, 2500);
    EXPECT_EQ(PreferencesStore::backend().getInt(seen), 2500);

    // The server knows no post either: the time seen stays.
    badge->latest = 0;
    // A data map without the timestamp reads as 0, and a 0 must not be written over the 2500
    // stored in the step before.
    script("GET", "/api/moments/latest-timestamp", 200, R"({"data":{}})");
    runTask(service.markMomentsViewed());
    EXPECT_EQ(badge->latest, 0);
    EXPECT_EQ(PreferencesStore::backend().getInt(seen), 2500);
}

// Two layers fail in their own words. The API accepts status 200 alone, so even a 201 with a
// well-formed page throws and names the status; the service puts its own prefix before whatever
// went wrong below it and logs it.
TEST_F(MomentsServiceTest, PageReadsFailWithTheStatusAndTheServiceSaysWhat) {
    script("GET", "/api/moments/timeline", 201, R"({"data":{"moments":[]}})");
    try {
        runTask(api.getTimeline(0, 10));
        // Without this line a call that returned normally would skip the catch block, and the test
        // would pass with nothing checked.
        ADD_FAILURE() << "no failure";
    } catch (const MomentsError& e) {
        EXPECT_EQ(e.message(), "Failed to load timeline: 201");
    }
    // The status is fine this time and the post is what fails: its id is a number and its other
    // fields are missing.
    script("GET", "/api/moments/timeline", 200, R"({"data":{"moments":[{"id":1}]}})");
    try {
        runTask(momentService().getTimeline(0));
        ADD_FAILURE() << "no failure";
    } catch (const MomentsError& e) {
        EXPECT_TRUE(e.message().startsWith("Error loading timeline: ")) << e.message().toStdString();
    }
    EXPECT_TRUE(consoleHas("[MomentService] getTimeline error: "));
}

TEST_F(MomentsServiceTest, PublishSendsNoPlaceWhenThereIsNoneAndTheServerStoresThePost) {
    const std::optional<QString> id = runTask(momentService().publishMoment(
        "hello", std::nullopt,
        {QVariantMap{{"url", "https://cdn.example.com/a.png"}, {"type", "IMAGE"}, {"sortOrder", 0}},
         QVariantMap{{"url", "https://cdn.example.com/b.png"}, {"type", "IMAGE"}, {"sortOrder", 1}}},
        "public"));
    ASSERT_TRUE(id.has_value());
    // The body is examined as it was sent, since contains() tells a key that is absent from one
    // that is present with a null value.
    const QJsonObject sent = lastBody("/api/moments/publish");
    EXPECT_FALSE(sent.contains("location"));
    // A missing key also turns into an empty array here, so this holds whether the list is sent
    // empty or left out.
    EXPECT_EQ(sent.value("visibilityList").toArray().size(), 0);
    EXPECT_EQ(sent.value("visibilityType").toString(), "public");
    EXPECT_EQ(sent.value("medias").toArray().at(1).toObject().value("sortOrder").toInt(), 1);

    // Bob, a friend, sees it in his timeline, with its pictures in order.
    const QJsonArray bobs = store().timeline(bob.userId, 0, 10).value("moments").toArray();
    ASSERT_EQ(bobs.size(), 1);
    EXPECT_EQ(bobs.at(0).toObject().value("id").toString(), *id);
    EXPECT_EQ(bobs.at(0).toObject().value("medias").toArray().at(1).toObject().value("url").toString(),
              "https://cdn.example.com/b.png");

    // An empty momentId is a failed publish in spite of the 200: the caller gets no id, and the
    // message asking to try again later is logged.
    script("POST", "/api/moments/publish", 200, R"({"data":{"momentId":""}})");
    EXPECT_FALSE(runTask(momentService().publishMoment("x", std::nullopt, {}, "public")).has_value());
    EXPECT_TRUE(consoleHas("发表失败，请稍后重试"));
}

TEST_F(MomentsServiceTest, PrivacyAndRelationsDecideWhatAFriendSees) {
    // Both posts stay in the store for the whole test, so each list that holds "public" alone also
    // proves that the PRIVATE one is kept back.
    post(bob, "public");
    post(bob, "secret", "PRIVATE");
    const QString b = QString::number(bob.userId);
    // Each call reads the first page of Bob's posts again as the signed-in account, so a changed
    // relation or visibility shows in the very next call.
    auto contents = [&] {
        QStringList out;
        for (const Moment& m : runTask(momentService().getUserMoments(b, 0))) out.append(m.content);
        return out;
    };
    EXPECT_EQ(contents(), QStringList{"public"});
    // The last flag hides Bob's posts from me. It is taken back before the visibility changes, so
    // that each empty list has a single cause.
    server->server().friends().setRelationPrivacy(me.userId, bob.userId, false, true);
    EXPECT_TRUE(contents().isEmpty());
    server->server().friends().setRelationPrivacy(me.userId, bob.userId, false, false);
    store().setVisibility(bob.userId, "none");
    EXPECT_TRUE(contents().isEmpty());
    // The posts were made during this test, so they fall within a limit of three days and the
    // public one comes back.
    store().setVisibility(bob.userId, "3days");
    EXPECT_EQ(contents(), QStringList{"public"});

    // The result tells whether the server took the value. The refused "someday" must leave the
    // "7days" set just before it, which the last check reads from the store.
    EXPECT_TRUE(runTask(momentService().updateGlobalPrivacy("7days")));
    EXPECT_FALSE(runTask(momentService().updateGlobalPrivacy("someday")));
    EXPECT_EQ(store().profileFields(me.userId).value("momentsVisibility").toString(), "7days");
}

TEST_F(MomentsServiceTest, ACoverOnlyProfileUpdateKeepsTheNameAndGender) {
    const QString before = server->server().accounts().userById(me.userId)->displayName;
    // The account's update sends every other field as null.
    const QVariantMap body{{"displayName", QVariant::fromValue(nullptr)},
                           {"bio", QVariant::fromValue(nullptr)},
                           {"gender", QVariant::fromValue(nullptr)},
                           {"avatarUrl", QVariant::fromValue(nullptr)},
                           {"momentsBgUrl", "https://cdn.example.com/cover.png"}};
    // A null has to mean "leave this field alone". Written through, it would wipe the display name
    // that was noted above.
    EXPECT_TRUE(runTask(ApiClient::instance().postForSuccess("/api/user/update", body)));
    EXPECT_EQ(server->server().accounts().userById(me.userId)->displayName, before);
    EXPECT_EQ(runTask(momentService().getMyCoverUrl(QString::number(me.userId))), "https://cdn.example.com/cover.png");
}

// The reader's rules are the service's own: neither the server nor the
// store takes part.
TEST_F(MomentsServiceTest, TheCacheHoldsWhatTheStrictReaderAccepts) {
    MomentService service(std::make_shared<test::FakeMomentServer>(), std::make_shared<test::FakeMomentCache>());
    // The strict reader takes these string ids, while the number 3 further down is refused. The
    // location is part of the post but not of its cached form, so it is gone when the post is read
    // back.
    const QVariantList page{QVariantMap{{"id", "2"}, {"createdAt", 20}, {"location", QVariantMap{{"name", "P"}}}},
                            QVariantMap{{"id", "1"}, {"createdAt", 10}}};
    runTask(service.saveMomentsToCache(page, true));
    QList<Moment> cached = runTask(service.readCachedMoments());
    ASSERT_EQ(cached.size(), 2);
    EXPECT_EQ(cached.at(0).id, "2");
    EXPECT_FALSE(cached.at(0).location.has_value());
    // The posts are read before the old ones are replaced: although this call asks for a full
    // replacement, its failure leaves the two earlier posts in the cache.
    EXPECT_THROW(runTask(service.saveMomentsToCache({QVariantMap{{"id", 3}}}, true)), MomentReadError);
    EXPECT_EQ(runTask(service.readCachedMoments()).size(), 2);
}

// The cache keeps what it is given; the posts read back from it are
// repaired by the lenient reader, and saving them again changes nothing.
TEST_F(MomentsServiceTest, MomentsSurviveTheCacheRoundTrip) {
    // Writes to the same database that momentService() reads from, so posts go in unrepaired here
    // and come out through the service's reader.
    StoreMomentCache moments(db());
    // What this service reads from the cache, in the cache's map form.
    auto loadCachedMoments = [this] {
        QVariantList out;
        for (const Moment& m : runTask(momentService().readCachedMoments())) out.append(m.toCacheJson());
        return out;
    };

    // Nearly every field is off in some way: a number as id, strings as time and sort order, a
    // media entry that is no map, comments out of time order, and no visibility or display name.
    const QVariantMap lenient{
        {"id", 42},
        {"userId", "7"},
        {"content", "sunset"},
        {"createdAt", "2000"},
        {"medias", QVariantList{QVariantMap{{"url", "u"}, {"type", "image"}, {"sortOrder", "2"}}, "junk"}},
        {"likes", QVariantList{QVariantMap{{"id", "l"}, {"userId", 8}, {"createdAt", 5}}}},
        {"comments", QVariantList{QVariantMap{{"id", "late"}, {"createdAt", 30}, {"replyToUserId", "9"}},
                                  QVariantMap{{"id", "early"}, {"createdAt", "10"}}}},
    };
    const QVariantMap older{{"id", "old"}, {"userId", "7"}, {"createdAt", 1000}, {"visibilityType", "FRIENDS"}};
    // The older post is saved first, yet the newer one has to come back first, 2000 before 1000;
    // the indexes below rely on that order.
    runTask(moments.saveMoments({older, lenient}, false));

    const QVariantList loaded = loadCachedMoments();
    ASSERT_EQ(loaded.size(), 2);
    const QVariantMap first = loaded[0].toMap();
    EXPECT_EQ(first.value("id").toString(), "42");
    EXPECT_EQ(first.value("createdAt").toLongLong(), 2000);
    EXPECT_EQ(first.value("visibilityType").toString(), "PUBLIC");
    EXPECT_EQ(first.value("userDisplayName").toString(), "");
    const QVariantList medias = first.value("medias").toList();
    // The "junk" entry is dropped without failing the post, which leaves one media of two.
    ASSERT_EQ(medias.size(), 1);
    EXPECT_EQ(medias[0].toMap().value("sortOrder").toInt(), 2);
    EXPECT_EQ(first.value("likes").toList()[0].toMap().value("userId").toString(), "8");
    const QVariantList comments = first.value("comments").toList();
    ASSERT_EQ(comments.size(), 2);
    // Comments are sorted by time on reading: the string "10" counts as 10 and goes before 30,
    // although it was saved after it.
    EXPECT_EQ(comments[0].toMap().value("id").toString(), "early");
    EXPECT_EQ(comments[1].toMap().value("replyToUserId").toString(), "9");
    // A comment that answers no one writes its reply keys as null, as the
    // strict comment does.
    ASSERT_TRUE(comments[0].toMap().contains("replyToUserId"));
    // isNull() is also true for a key that is missing, so only together with the contains() check
    // above does this prove a key written as null.
    EXPECT_TRUE(comments[0].toMap().value("replyToUserId").isNull());
    EXPECT_EQ(loaded[1].toMap().value("visibilityType").toString(), "FRIENDS");

    // Saving what was loaded changes nothing.
    runTask(moments.saveMoments(loaded, true));
    // Compares every field of both posts: what the reader has repaired once must pass through a
    // save and a load unaltered.
    EXPECT_EQ(loadCachedMoments(), loaded);

    // A row written with a null visibility reads as public; replaceAll empties the cache.
    sql("UPDATE moments_cache SET visibility_type = NULL WHERE id = 'old'");
    // This row read as FRIENDS before the update, so PUBLIC can only come from the null.
    EXPECT_EQ(loadCachedMoments()[1].toMap().value("visibilityType").toString(), "PUBLIC");
    runTask(moments.saveMoments({}, true));
    EXPECT_TRUE(loadCachedMoments().isEmpty());

    // A broken JSON column fails the load.
    runTask(moments.saveMoments({older}, false));
    // One unreadable column makes the whole load throw; the row is neither skipped nor read as a
    // post without likes.
    sql("UPDATE moments_cache SET likes_json = '{oops' WHERE id = 'old'");
    EXPECT_THROW(loadCachedMoments(), std::runtime_error);
}

}  // namespace
}  // namespace qv
