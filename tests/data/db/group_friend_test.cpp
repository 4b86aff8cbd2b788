/*
 * Checks how the store keeps group members, read points, join requests, friends, cached moments
 * and stickers. Rows are usually written through the store for account u1, then compared as the
 * store reads them back or as the fixture's second connection sees them. Much of this pins down
 * which input keys are accepted, what missing or malformed values turn into and how an empty list
 * is treated. The friend tests also show that replacing the list is one transaction, which a check
 * supplied by the caller can stop without disturbing other writes queued for the file.
 */
#include "core/base/clock.h"
#include "data/db/db_test_support.h"
#include "data/db/sticker_store.h"

namespace qv {
namespace {

using test::DbTest;

class GroupFriendTest : public DbTest {
protected:
    // Opens u1, the same user whose file raw() and cell() look at by default.
    void SetUp() override { openAs(); }
    GroupFriendDao& dao() { return db->groupFriends(); }
    QStringList column(const QString& sql) {
        QStringList out;
        // A row is a map sorted by column name, so first() is the wanted column only when the
        // query selects just one.
        for (const QVariant& r : raw().query(sql)) out << r.toMap().first().toString();
        return out;
    }
};

TEST_F(GroupFriendTest, MembersAreReplacedPerConversation) {
    // Roles 0, 2 and the text "1" come back as o, m, a: highest role first, with the text ordered
    // as a number.
    run(dao().saveGroupMembers(
        "g", {QVariantMap{{"userId", "a"}, {"role", 0}}, QVariantMap{{"userId", "o"}, {"role", 2}},
              QVariantMap{{"userId", "m"}, {"role", "1"}, {"displayName", "Ad"}, {"lastActiveAt", 9}}}));
    run(dao().saveGroupMembers("h", {QVariantMap{{"userId", "x"}}}));
    QStringList order;
    for (const QVariant& r : run(dao().getGroupMembers("g"))) order << r.toMap().value("user_id").toString();
    EXPECT_EQ(order, (QStringList{"o", "m", "a"}));

    run(dao().saveGroupMembers("g", {}));  // an empty list keeps them
    EXPECT_EQ(run(dao().getGroupMembers("g")).size(), 3);

    // The new list replaces all three members. Its first entry has no userId and is stored under
    // an empty id; the 5 is not a map and adds no row.
    run(dao().saveGroupMembers("g", {QVariantMap{{"user_id", "snake"}, {"myNickname", "N"}}, QVariant(5)}));
    const QVariantList members = run(dao().getGroupMembers("g"));
    ASSERT_EQ(members.size(), 1);
    const QVariantMap only = members.first().toMap();
    EXPECT_EQ(only.value("user_id").toString(), QString());  // only camelCase keys are read
    EXPECT_EQ(only.value("my_nickname").toString(), QStringLiteral("N"));
    EXPECT_EQ(only.value("fetched_at").toInt(), 0);
    EXPECT_EQ(run(dao().getGroupMembers("h")).size(), 1);

    run(dao().updateGroupMemberNickname("h", "x", QStringLiteral("Xn")));
    EXPECT_EQ(run(dao().getGroupMembers("h")).first().toMap().value("my_nickname").toString(), QStringLiteral("Xn"));
    run(dao().updateGroupMemberNickname("h", "x", std::nullopt));
    EXPECT_TRUE(run(dao().getGroupMembers("h")).first().toMap().value("my_nickname").isNull());
    run(dao().deleteGroupMember("h", "x"));
    EXPECT_TRUE(run(dao().getGroupMembers("h")).isEmpty());
}

TEST_F(GroupFriendTest, ReadPointsAreStoredAsReceivedAndJoinRequestsMapped) {
    run(dao().saveGroupReadMap("g", {{"u1", 9}, {"u2", "4"}}));
    // Read points merge by user: u2, missing from this map, keeps 4. The latest value wins even
    // when lower, so u1 goes from 9 back to 5.
    run(dao().saveGroupReadMap("g", {{"u1", 5}}));
    EXPECT_EQ(run(dao().getGroupReadMap("g")), (QMap<QString, qint64>{{"u1", 5}, {"u2", 4}}));

    run(dao().upsertGroupJoinRequest({{"requestId", "r1"},
                                      {"conversationId", "g"},
                                      {"applicantId", "u3"},
                                      {"applicantName", "Ann"},
                                      {"message", QVariant()},
                                      {"status", 2},
                                      {"createdAt", 77}}));
    // The snake_case forms of id, applicant_id and created_at are accepted, but that of
    // applicant_name is not.
    run(dao().upsertGroupJoinRequest(
        {{"id", "r2"}, {"conv_id", "g"}, {"applicant_id", "u4"}, {"applicant_name", "snake"}, {"created_at", 8}}));
    // A null message is stored as an empty string, while the avatar that was not given stays null.
    // The whole row is compared, so a column added to the table must be added here too.
    EXPECT_EQ(*raw().queryOne("SELECT * FROM group_join_requests WHERE id = 'r1'"),
              (QVariantMap{{"id", "r1"},
                           {"conv_id", "g"},
                           {"applicant_id", "u3"},
                           {"applicant_name", "Ann"},
                           {"applicant_avatar", QVariant()},
                           {"message", ""},
                           {"status", 2LL},
                           {"created_at", 77LL}}));
    const QVariantMap r2 = *raw().queryOne("SELECT * FROM group_join_requests WHERE id = 'r2'");
    EXPECT_EQ(r2.value("applicant_id").toString(), QStringLiteral("u4"));
    EXPECT_TRUE(r2.value("applicant_name").isNull());  // camelCase only
    EXPECT_EQ(r2.value("created_at").toInt(), 8);
}

TEST_F(GroupFriendTest, ReplaceFriendsMakesTheTableEqualToTheList) {
    auto yes = GroupFriendDao::StillCurrentTest([] { return true; });
    // Seeds u2 and u3, so the second call has one row to keep, one to drop and one to add.
    ASSERT_TRUE(run(dao().replaceFriends({QVariantMap{{"userId", "u2"}}, QVariantMap{{"userId", "u3"}}}, yes)));
    // Installed after the seeding, so an updated_at of 5000 can only come from the second call.
    ManualClock clock(5'000);
    ScopedClock scoped(&clock);
    const QVariantMap u1{{"userId", "u1"},         {"username", "one"}, {"displayName", "Zed"}, {"avatarUrl", "a"},
                         {"conversationId", "c1"}, {"id", "fs1"},       {"version", "3"},       {"extra", "kept"}};
    // With a userId present, id is the friendship's id (fs1 for u1); without one, id serves as the
    // user id, as for u2. The entry holding only x has neither and is skipped.
    ASSERT_TRUE(
        run(dao().replaceFriends({u1, QVariantMap{{"id", "u2"}, {"displayName", "Amy"}}, QVariantMap{{"x", 1}}}, yes)));
    EXPECT_EQ(column("SELECT user_id FROM friends ORDER BY user_id"), (QStringList{"u1", "u2"}));
    const QVariantMap row = *raw().queryOne("SELECT * FROM friends WHERE user_id = 'u1'");
    EXPECT_EQ(row.value("friendship_id").toString(), QStringLiteral("fs1"));
    EXPECT_EQ(row.value("updated_at").toLongLong(), 5000);
    EXPECT_EQ(row.value("version").toInt(), 3);
    EXPECT_EQ(row.value("is_deleted").toInt(), 0);

    const QVariantList friends = run(dao().getFriends());
    ASSERT_EQ(friends.size(), 2);
    // Sorted by display name: Amy comes before Zed, although u1 precedes u2 by id.
    EXPECT_EQ(friends.at(0).toMap().value("displayName").toString(), QStringLiteral("Amy"));
    EXPECT_EQ(friends.at(1).toMap(), u1);  // the stored map comes back whole

    EXPECT_EQ(run(dao().getFriendsByIds({"u1", "nope"})).size(), 1);
    run(dao().deleteFriends({"u2"}));
    run(dao().deleteFriends({}));
    EXPECT_EQ(column("SELECT user_id FROM friends"), (QStringList{"u1"}));
}

TEST_F(GroupFriendTest, ReplaceFriendsWritesNothingWhenTheAccountChangesOnTheWay) {
    run(dao().replaceFriends({QVariantMap{{"userId", "keep"}}}, GroupFriendDao::StillCurrentTest([] { return true; })));
    // Refuses at the first, second and third check in turn. With failAt 2, call 1 tests 1 != 2 and
    // passes, call 2 tests 2 != 2 and refuses; calls then stays 2, so nothing is asked after a
    // refusal. The old row must survive whichever check refuses.
    for (int failAt = 1; failAt <= 3; ++failAt) {
        SCOPED_TRACE(failAt);
        int calls = 0;
        const bool written = run(dao().replaceFriends(
            {QVariantMap{{"userId", "new"}}}, GroupFriendDao::StillCurrentTest([&] { return ++calls != failAt; })));
        EXPECT_FALSE(written);
        EXPECT_EQ(calls, failAt);
        EXPECT_EQ(column("SELECT user_id FROM friends"), (QStringList{"keep"}));
    }
    // Other operations on the file waited for the transaction and still work.
    EXPECT_EQ(run(db->messages().countMessages()), 0);
}

TEST_F(GroupFriendTest, WritesStartedDuringAFriendTransactionLandAfterIt) {
    // The last check runs while a message write is queued behind the
    // transaction; rolling the friends back must not take the message along.
    bool messageWritten = false;
    // The pointers are parameters because a coroutine copies those into its frame, whereas
    // captures would stay in the lambda object.
    auto writeMessage = [](ImDatabase* d, bool* done) -> QCoro::Task<void> {
        co_await d->messages().upsertMessage(test::msg("m", "c", 1));
        *done = true;
    };
    int calls = 0;
    ImDatabase* database = db.get();
    const bool written = run(dao().replaceFriends({QVariantMap{{"userId", "f"}}}, GroupFriendDao::StillCurrentTest([&] {
                                                      // The task isn't awaited, as the write can't finish
                                                      // before the transaction that is waiting for this
                                                      // answer. The same third call then returns false,
                                                      // which rolls the friends back.
                                                      if (++calls == 3) writeMessage(database, &messageWritten);
                                                      return calls < 3;
                                                  })));
    EXPECT_FALSE(written);
    // The queued write may finish after replaceFriends() returns, so the counts wait for its flag.
    ASSERT_TRUE(test::waitUntil([&] { return messageWritten; }));
    EXPECT_EQ(cell("SELECT COUNT(*) FROM messages").toInt(), 1);
    EXPECT_EQ(cell("SELECT COUNT(*) FROM friends").toInt(), 0);
}

TEST_F(GroupFriendTest, AFriendRowReadsFromItsJsonElseFromItsColumns) {
    // Display names A, B and C fix the order of the results. Null JSON gives an empty map, while
    // text that doesn't parse and JSON that isn't an object both fall back to the columns.
    raw().execute(
        "INSERT INTO friends (user_id, username, display_name, raw_json) VALUES "
        "('n', 'nu', 'A', NULL), ('b', 'bu', 'B', '{broken'), ('l', 'lu', 'C', '[1]')");
    const QVariantList friends = run(dao().getFriends());
    ASSERT_EQ(friends.size(), 3);
    EXPECT_EQ(friends.at(0).toMap(), QVariantMap());
    EXPECT_EQ(friends.at(1).toMap().value("userId").toString(), QStringLiteral("b"));
    EXPECT_EQ(friends.at(1).toMap().value("username").toString(), QStringLiteral("bu"));
    EXPECT_EQ(friends.at(2).toMap().value("displayName").toString(), QStringLiteral("C"));
}

TEST_F(GroupFriendTest, MomentsCache) {
    auto moment = [](int i) {
        return QVariantMap{{"id", QStringLiteral("mo%1").arg(i)},
                           {"userId", "u"},
                           {"content", "post"},
                           {"createdAt", i},
                           {"medias", QVariantList{QVariantMap{{"url", "x"}}}},
                           {"likes", QVariantList{}},
                           {"comments", QVariantList{QVariantMap{{"text", "c"}}}}};
    };
    QVariantList forty;
    for (int i = 1; i <= 40; ++i) forty << moment(i);
    run(db->moments().saveMoments(forty));
    // The default read returns the 30 newest of the 40, latest createdAt first, so mo40 leads.
    const QVariantList cached = run(db->moments().getCachedMoments());
    ASSERT_EQ(cached.size(), 30);
    const QVariantMap newest = cached.first().toMap();
    EXPECT_EQ(newest.value("id").toString(), QStringLiteral("mo40"));
    EXPECT_EQ(newest.value("visibilityType").toString(), QStringLiteral("PUBLIC"));
    EXPECT_EQ(newest.value("userDisplayName").toString(), QString());
    EXPECT_EQ(newest.value("medias"), QVariant(QVariantList{QVariantMap{{"url", "x"}}}));
    EXPECT_EQ(newest.value("comments"), QVariant(QVariantList{QVariantMap{{"text", "c"}}}));

    run(db->moments().saveMoments({}));  // nothing
    EXPECT_EQ(cell("SELECT COUNT(*) FROM moments_cache").toInt(), 40);
    // With true as second argument the list replaces the whole cache: 40 rows become 1, and an
    // empty list, ignored above, now clears it.
    run(db->moments().saveMoments({moment(99)}, true));
    EXPECT_EQ(cell("SELECT COUNT(*) FROM moments_cache").toInt(), 1);
    run(db->moments().saveMoments({}, true));
    EXPECT_EQ(cell("SELECT COUNT(*) FROM moments_cache").toInt(), 0);

    // Unlike a friend row, a moment with unreadable JSON throws; a missing column gives an empty
    // list.
    EXPECT_THROW(MomentCacheDao::momentFromRow({{"id", "x"}, {"medias_json", "{oops"}}), std::runtime_error);
    EXPECT_EQ(MomentCacheDao::momentFromRow({{"id", "x"}}).value("likes"), QVariant(QVariantList{}));
}

TEST_F(GroupFriendTest, Stickers) {
    ManualClock clock(9'000);
    ScopedClock scoped(&clock);
    auto handle = run(db->getDatabase());
    // Both key styles are accepted. s1 has no creation time and takes the clock's 9000.
    run(upsertStickerRow(handle, {{"id", "s1"}, {"originalUrl", "u1"}, {"isFavorite", true}, {"sortOrder", 1}}));
    run(upsertStickerRow(handle, {{"id", "s2"},
                                  {"original_url", "u2"},
                                  {"is_favorite", 1},
                                  {"sort_order", 5},
                                  {"local_path", "/p"},
                                  {"created_at", 3}}));
    // The text "yes" doesn't count as true, so s3 is stored with 0 and stays out of the
    // favourites.
    run(upsertStickerRow(handle, {{"id", "s3"}, {"originalUrl", QVariant()}, {"isFavorite", "yes"}}));
    const QVariantList favourites = run(loadFavoriteStickerRows(handle));
    ASSERT_EQ(favourites.size(), 2);
    // The higher sort order comes first: s2 with 5, then s1 with 1.
    EXPECT_EQ(favourites.at(0).toMap().value("id").toString(), QStringLiteral("s2"));
    EXPECT_EQ(favourites.at(0).toMap().value("local_path").toString(), QStringLiteral("/p"));
    EXPECT_EQ(favourites.at(1).toMap().value("created_at").toLongLong(), 9000);
    // Joining with null gives null in SQL, so the result |0 also proves that the null URL was
    // stored as an empty string.
    EXPECT_EQ(cell("SELECT original_url || '|' || is_favorite FROM stickers WHERE id = 's3'").toString(),
              QStringLiteral("|0"));
    run(deleteStickerRow(handle, "s2"));
    EXPECT_EQ(run(loadFavoriteStickerRows(handle)).size(), 1);
}

}  // namespace
}  // namespace qv
