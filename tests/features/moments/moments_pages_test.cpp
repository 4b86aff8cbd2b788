/*
 * Drives the state objects behind the moments pages against the local test server, with a
 * signed-in socket client and no widgets. Answers come from the server's store unless a test
 * scripts a reply or has a path refused. Requests finish later, so a test acts, checks what must
 * show at once, and then polls with waitUntil for the outcome. The state objects point to the
 * fixture's service, so they live inside the test body and are gone before TearDown resets it.
 * Work on the manual clock goes on when a test advances it.
 */
#include "features/moments/moments_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/sdk/preferences_store.h"
#include "features/moments/moment_comment_sheet_state.h"
#include "features/moments/moments_feed_page_state.h"
#include "features/moments/privacy_settings_page_state.h"
#include "features/moments/publish_moment_page_state.h"
#include "features/moments/user_moments_page_state.h"
#include "im/ws/ws_client.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

// Keeps order and repeats, so one comparison checks the sorting and the duplicates of a page
// together.
QStringList ids(const MomentListPageState& state) {
    QStringList out;
    for (const Moment& m : state.moments()) out.append(m.id);
    return out;
}

// Signs me in before each test, on top of the server, the friend bob and the captured console of
// the base fixture.
class MomentsPagesTest : public test::MomentsFixture {
protected:
    void SetUp() override {
        // Must come first, because signing in needs the server and the account that the base sets
        // up.
        MomentsFixture::SetUp();
        ws = &signInMe(true);
        // A fatal failure in SetUp keeps the test body from running, so the tests can take the
        // connection for granted.
        ASSERT_TRUE(waitSignedIn(*ws));
    }
    // Counts from the start of the test, so a test that looks for new requests notes the number
    // beforehand.
    int timelineRequests() { return requestsTo("/api/moments/timeline"); }
    // A request as another signed-in user makes it, through the routes.
    server::ServerResponse as(const test::WsAccount& user, const QByteArray& method, const QString& apiPath) {
        // Goes straight into the server's handler and has its answer on return. An open page of
        // mine can learn of the change just through what the server sends it.
        server::ServerRequest r;
        r.method = method;
        r.path = server::LocalServer::kApiBasePath + apiPath;
        r.encodedPath = r.path;
        r.headers = {{"Authorization", "Bearer " + user.token.toUtf8()}};
        return server->server().handle(r);
    }
    // Matches by prefix, so longer paths that begin with apiPath are refused too. The message here
    // is the server's own; the toasts the tests expect are the pages' words.
    void refuse(const QString& apiPath) {
        server::FaultRule rule;
        rule.pathPrefix = server::LocalServer::kApiBasePath + apiPath;
        rule.refuseStatus = 500;
        rule.refuseMessage = QStringLiteral("服务器内部错误");
        rule.refuseCode = QStringLiteral("INTERNAL");
        server->control().addFault(rule);
    }
    // Not owned here; SetUp points it at the client that signInMe returns.
    WsClient* ws = nullptr;
};

TEST_F(MomentsPagesTest, TheFeedPaintsTheCacheFirstAndKeepsTheFirstPageInIt) {
    runTask(momentService().saveMomentsToCache({QVariantMap{{"id", "cached"}, {"createdAt", 1}}}, true));
    post(bob, "one");
    post(bob, "two");
    MomentsFeedPageState feed(nullptr, &momentService(), ws);
    feed.start();
    // The cache shows before the network answers.
    ASSERT_TRUE(waitUntil([&] { return !feed.moments().isEmpty(); }));
    // The seeded post is unknown to the server, so a size of two means that the answer replaced
    // the cached list and was not added to it.
    ASSERT_TRUE(waitUntil([&] { return feed.moments().size() == 2; }));
    EXPECT_EQ(feed.moments().at(0).content, "two");
    EXPECT_EQ(feed.footerState(), "noMore");
    // The cache is written on its own time after the page shows, hence the polling. Two entries,
    // not three, mean the seeded one is gone.
    ASSERT_TRUE(waitUntil([&] { return runTask(momentService().readCachedMoments()).size() == 2; }));
    EXPECT_EQ(feed.currentUserId(), QString::number(me.userId));
}

TEST_F(MomentsPagesTest, TheFirstPageDropsRepeatedPostsButARefreshShowsThem) {
    // Answers without limit (-1), so the first load and the refresh get the same three posts and
    // differ just in how the page treats them.
    script("GET", "/api/moments/timeline", 200,
           R"({"success":true,"data":{"moments":[{"id":"a"},{"id":"a"},{"id":"b"}],"hasMore":false}})", -1);
    MomentsFeedPageState feed(nullptr, &momentService(), ws);
    feed.start();
    ASSERT_TRUE(waitUntil([&] { return ids(feed) == QStringList({"a", "b"}); }));
    feed.refresh();
    // The longer list also proves that the refresh was applied, since the first load had left two
    // posts.
    ASSERT_TRUE(waitUntil([&] { return ids(feed) == QStringList({"a", "a", "b"}); }));
    EXPECT_EQ(feed.headerState(), "completed");
}

TEST_F(MomentsPagesTest, AnEmptyPageThatClaimsMoreAsksForTheNext) {
    // One more than a page of ten, so the first page is full and the server reports more.
    for (int i = 0; i < 11; ++i) post(bob, QString::number(i));
    MomentsFeedPageState feed(nullptr, &momentService(), ws);
    feed.start();
    ASSERT_TRUE(waitUntil([&] { return feed.moments().size() == 10; }));
    EXPECT_EQ(feed.footerState(), "idle");
    server::ScriptedAnswer empty;
    empty.method = "GET";
    empty.path = server::LocalServer::kApiBasePath + QStringLiteral("/api/moments/timeline");
    empty.headers = {{"Content-Type", "application/json"}};
    empty.body = R"({"success":true,"data":{"moments":[],"hasMore":true}})";
    // Good for one request: page 1 gets this empty answer, and the request after it reaches the
    // real store.
    empty.times = 1;
    server->control().addScript(empty);
    const int before = timelineRequests();
    feed.loadMore();
    // The empty page 1, then page 2 at once (the real, empty end).
    ASSERT_TRUE(waitUntil([&] { return feed.footerState() == "noMore"; }));
    // One loadMore makes two requests: page 1 is empty but claims more, so page 2 follows without
    // another call.
    EXPECT_EQ(timelineRequests(), before + 2);
    // The eleventh post belonged to page 1, which the script emptied, so the feed stays at ten
    // although its page number has moved on to 2.
    EXPECT_EQ(feed.moments().size(), 10);
    EXPECT_EQ(feed.page(), 2);
}

TEST_F(MomentsPagesTest, ARefusedLikeSaysSoAndReloads) {
    const qint64 id = post(bob, "like me");
    MomentsFeedPageState feed(nullptr, &momentService(), ws);
    QSignalSpy toasts(&feed, &MomentListPageState::toastRequested);
    feed.start();
    ASSERT_TRUE(waitUntil([&] { return feed.moments().size() == 1; }));
    // Added after the first load and for the like alone, so the reload of the timeline can still
    // succeed.
    refuse(QStringLiteral("/api/moments/%1/like").arg(id));
    const int before = timelineRequests();
    feed.toggleLike(0);
    // Shown at once, before the server answered.
    ASSERT_EQ(feed.moments().at(0).likes.size(), 1);
    // A placeholder id marks the like that the page added by itself.
    EXPECT_EQ(feed.moments().at(0).likes.at(0).id, "temp");
    // Both parts are needed: a new timeline request shows the reload, and the empty likes show
    // that its answer replaced the placeholder, which the store never got.
    ASSERT_TRUE(waitUntil([&] { return timelineRequests() > before && feed.moments().at(0).likes.isEmpty(); }));
    ASSERT_GE(toasts.size(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), "操作失败");
}

TEST_F(MomentsPagesTest, APostDeletedElsewhereLeavesTheOpenFeed) {
    const qint64 keep = post(bob, "stays");
    const qint64 gone = post(bob, "goes");
    MomentsFeedPageState feed(nullptr, &momentService(), ws);
    feed.start();
    ASSERT_TRUE(waitUntil([&] { return feed.moments().size() == 2; }));
    // The feed is not touched here. The post has to leave it through the realtime link that the
    // fixture connects to the moments routes.
    const server::ServerResponse answer = as(bob, "DELETE", QStringLiteral("/api/moments/%1").arg(gone));
    EXPECT_EQ(answer.status, 200);
    ASSERT_TRUE(waitUntil([&] { return ids(feed) == QStringList{QString::number(keep)}; }));
    // Only the author may delete.
    EXPECT_EQ(as(me, "DELETE", QStringLiteral("/api/moments/%1").arg(keep)).status, 403);
}

TEST_F(MomentsPagesTest, ARefusedCommentIsDroppedAgainWithAToast) {
    const qint64 id = post(bob, "comment me");
    MomentsFeedPageState feed(nullptr, &momentService(), ws);
    QSignalSpy toasts(&feed, &MomentListPageState::toastRequested);
    feed.start();
    ASSERT_TRUE(waitUntil([&] { return feed.moments().size() == 1; }));
    // The last two arguments are the id and name of the person replied to; empty ones make a
    // comment on the post itself.
    feed.sendComment(0, "ok", "", "");
    ASSERT_EQ(feed.moments().at(0).comments.size(), 1);
    EXPECT_TRUE(feed.moments().at(0).comments.at(0).id.startsWith("temp_"));
    // The first comment must be stored before the refusal is set up, or the refusal could hit it
    // instead of the second one.
    ASSERT_TRUE(waitUntil([&] {
        return store()
                   .timeline(bob.userId, 0, 10)
                   .value("moments")
                   .toArray()
                   .at(0)
                   .toObject()
                   .value("comments")
                   .toArray()
                   .size() == 1;
    }));
    refuse(QStringLiteral("/api/moments/comment"));
    feed.sendComment(0, "refused", QString::number(bob.userId), "bob");
    ASSERT_TRUE(waitUntil([&] { return toasts.size() == 1; }));
    EXPECT_EQ(toasts.at(0).at(0).toString(), "评论发送失败");
    // One comment left, and it is the first: the refused one was taken out without touching its
    // neighbour.
    ASSERT_EQ(feed.moments().at(0).comments.size(), 1);
    EXPECT_EQ(feed.moments().at(0).comments.at(0).content, "ok");
    Q_UNUSED(id);
}

// A comment deleted before the server answered its post stays deleted:
// once its id is known it is deleted there too. One deleted after the
// answer goes by the server's id.
TEST_F(MomentsPagesTest, ACommentDeletedRightAfterPostingStaysDeleted) {
    post(bob, "comment me");
    MomentsFeedPageState feed(nullptr, &momentService(), ws);
    QSignalSpy toasts(&feed, &MomentListPageState::toastRequested);
    feed.start();
    ASSERT_TRUE(waitUntil([&] { return feed.moments().size() == 1; }));
    // Counts the comments in the server's store, which can differ from what the feed shows while
    // requests are under way.
    const auto stored = [&] {
        return store()
            .timeline(bob.userId, 0, 10)
            .value("moments")
            .toArray()
            .at(0)
            .toObject()
            .value("comments")
            .toArray()
            .size();
    };
    feed.sendComment(0, "oops", "", "");
    // Read right after sending, with no wait between, so the temporary id is the one the page
    // still knows the comment by.
    const QString temp = feed.moments().at(0).comments.at(0).id;
    feed.deleteComment(0, temp);
    EXPECT_TRUE(feed.moments().at(0).comments.isEmpty());
    // The post reached the server (the comment stored there), then its
    // deletion followed.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/moments/comment") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return stored() == 0; }));
    // The late answer to the post must not bring the comment back into the feed.
    EXPECT_TRUE(feed.moments().at(0).comments.isEmpty());

    feed.sendComment(0, "kept", "", "");
    // Waits for the server's id to take the place of the temporary one, so that the deletion below
    // takes the other path.
    ASSERT_TRUE(
        waitUntil([&] { return stored() == 1 && !feed.moments().at(0).comments.at(0).id.startsWith("temp_"); }));
    feed.deleteComment(0, feed.moments().at(0).comments.at(0).id);
    ASSERT_TRUE(waitUntil([&] { return stored() == 0; }));
    // Neither deletion may be reported to the user as a failure.
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(MomentsPagesTest, AFeedClosedMidRequestChangesNothingButStillCaches) {
    post(bob, "late");
    // Made on the heap so that it can be destroyed while its first request is still open.
    auto* feed = new MomentsFeedPageState(nullptr, &momentService(), ws);
    feed->start();
    delete feed;
    // The service outlives the feed and finishes the request, so the page still lands in the cache
    // for the next visit.
    ASSERT_TRUE(waitUntil([&] { return runTask(momentService().readCachedMoments()).size() == 1; }));
}

// A page of many comments is read away from the UI thread; what it shows,
// what it prints about a post it skips, and an unreadable page's failure
// are those of a small page.
TEST_F(MomentsPagesTest, ABigPageReadAsideShowsItsPostsAndSaysWhatItSkipped) {
    // Builds three posts of 60 comments each, with one ill-typed post put in second place. With
    // readable false the three get a text as createdAt, so nothing on the page can be read and the
    // whole page fails.
    auto bigPage = [](bool readable) {
        QJsonArray posts;
        for (int p = 0; p < 3; ++p) {
            QJsonArray comments;
            for (int c = 0; c < 60; ++c) {
                comments.append(QJsonObject{{"id", QStringLiteral("c%1-%2").arg(p).arg(c)},
                                            {"content", QStringLiteral("第%1条评论").arg(c)},
                                            {"createdAt", 1000 - c}});
            }
            posts.append(QJsonObject{{"id", QStringLiteral("p%1").arg(p)},
                                     {"createdAt", readable ? QJsonValue(100 - p) : QJsonValue("soon")},
                                     {"comments", comments}});
        }
        posts.insert(1, QJsonObject{{"id", "bad"}, {"visibilityType", 1}});
        const QJsonObject body{{"success", true}, {"data", QJsonObject{{"moments", posts}, {"hasMore", false}}}};
        const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
        // Guards the test's own premise: a page that shrank below this size would no longer stand
        // for a big one.
        EXPECT_GT(bytes.size(), 8 * 1024);
        return bytes;
    };

    // A script answers one request by default, so the refresh further down gets the second page
    // and not this one.
    script("GET", "/api/moments/timeline", 200, bigPage(true));
    MomentsFeedPageState feed(nullptr, &momentService(), ws);
    feed.start();
    ASSERT_TRUE(waitUntil([&] { return ids(feed) == QStringList({"p0", "p1", "p2"}); }));
    EXPECT_EQ(feed.moments().at(2).comments.size(), 60);
    // Comment c has createdAt 1000 - c, so number 59 has the lowest, 941, and comes first.
    EXPECT_EQ(feed.moments().at(2).comments.at(0).id, "c2-59");  // oldest first
    EXPECT_EQ(feed.footerState(), "noMore");
    EXPECT_TRUE(consoleHas("post skipped, id=bad"));

    script("GET", "/api/moments/timeline", 200, bigPage(false));
    // Emptied so that the error line looked for below can come from the refresh alone.
    console.clear();
    feed.refresh();
    ASSERT_TRUE(waitUntil([&] { return feed.headerState() == "failed"; }));
    // A failed refresh leaves the posts already shown in place.
    EXPECT_EQ(ids(feed), QStringList({"p0", "p1", "p2"}));
    EXPECT_TRUE(consoleHas("[MomentService] getTimeline error: "));
}

TEST_F(MomentsPagesTest, AUserPageOfTenAllowsMoreAndThenSaysNoMore) {
    for (int i = 0; i < 10; ++i) post(bob, QString::number(i));
    UserMomentsPageState page(nullptr, &momentService(), ws);
    page.start(QString::number(bob.userId));
    ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(page.moments().size(), 10);
    // Ten posts fill the page, so more may be asked for, although the author has no others.
    EXPECT_EQ(page.footerState(), "idle");
    page.loadMore();
    // The next page, number 1, comes back empty, and that is what ends the list.
    ASSERT_TRUE(waitUntil([&] { return page.footerState() == "noMore"; }));
    EXPECT_EQ(page.page(), 1);

    // Carol has no posts and was not made a friend; loading must still end, with an empty list.
    const test::WsAccount carol = makeAccount(QStringLiteral("carol"));
    UserMomentsPageState stranger(nullptr, &momentService(), ws);
    stranger.start(QString::number(carol.userId));
    ASSERT_TRUE(waitUntil([&] { return !stranger.isLoading(); }));
    EXPECT_TRUE(stranger.moments().isEmpty());
}

// An upload that answers once the manual clock has moved on by a second.
QCoro::Task<QVariantMap> heldUpload(QString url) {
    // Sleeps on the manual clock, so the upload stays open until the test advances it. The url is
    // a parameter by value, which keeps it alive in the coroutine across this wait.
    co_await Clock::instance().sleep(1000);
    co_return QVariantMap{{"success", true}, {"url", url}};
}

TEST_F(MomentsPagesTest, ACommentSheetDismissedDuringItsUploadSendsNothing) {
    pictures->uploaded = [](QString, QString) { return heldUpload(QStringLiteral("https://cdn.example.com/c.png")); };
    MomentCommentSheetState sheet(nullptr, &momentService());
    QSignalSpy submitted(&sheet, &MomentCommentSheetState::submitted);
    sheet.setPickedImage("/tmp/picked.png");
    sheet.send("  look ");
    EXPECT_TRUE(sheet.sending());
    // The upload is still held at this point, as the clock has not moved.
    sheet.dismiss();
    clock.advance(1000);
    // Sending ends even for a dismissed sheet, and by then a wrong submit would have been counted.
    ASSERT_TRUE(waitUntil([&] { return !sheet.sending(); }));
    EXPECT_EQ(submitted.size(), 0);

    // The same steps without the dismissal, which shows that the silence above came from the
    // dismissal and not from the upload.
    MomentCommentSheetState second(nullptr, &momentService());
    QSignalSpy sent(&second, &MomentCommentSheetState::submitted);
    second.setPickedImage("/tmp/picked.png");
    second.send("  look ");
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return sent.size() == 1; }));
    // The text is trimmed and the url follows on its own line, as splitCommentContent expects it.
    EXPECT_EQ(sent.at(0).at(0).toString(), "look\nhttps://cdn.example.com/c.png");
    EXPECT_EQ(MomentCommentSheetState::hint("bob", ""), "评论 bob...");
    EXPECT_EQ(MomentCommentSheetState::hint("bob", "carol"), "回复 carol...");
}

TEST_F(MomentsPagesTest, PublishingUploadsThePicturesInOrderAndKeepsAllOnFailure) {
    int uploads = 0;
    bool failSecond = true;
    pictures->uploaded = [&](QString category, QString path) -> QCoro::Task<QVariantMap> {
        ++uploads;
        EXPECT_EQ(category, "images");
        const bool fail = failSecond && path.endsWith("2.png");
        // The coroutine captures nothing and takes its values as parameters. Captures would live
        // in this temporary lambda, which is gone by the time a suspended coroutine resumes.
        return [](bool fail, QString path) -> QCoro::Task<QVariantMap> {
            if (fail) co_return QVariantMap{{"success", false}, {"message", "网络错误"}};
            co_return QVariantMap{{"success", true}, {"url", "https://cdn.example.com/" + path.section('/', -1)}};
        }(fail, path);
    };
    PublishMomentPageState publish(nullptr, &momentService());
    QSignalSpy toasts(&publish, &PublishMomentPageState::toastRequested);
    QSignalSpy published(&publish, &PublishMomentPageState::published);
    publish.addImages({"/tmp/1.png", "/tmp/2.png"});
    publish.publish("\n\ntext\n");
    ASSERT_TRUE(waitUntil([&] { return !publish.publishing() && toasts.size() == 1; }));
    EXPECT_EQ(toasts.at(0).at(0).toString(), "图片上传失败，请检查网络连接");
    // Both pictures stay, the uploaded one too, so the user can try again without picking them
    // anew.
    EXPECT_EQ(publish.images().size(), 2);
    // One failed upload is enough to hold the post back; it is not published with the pictures
    // that did arrive.
    EXPECT_EQ(requestsTo("/api/moments/publish"), 0);

    failSecond = false;
    // A retry on the same state object, which must not be left stuck by the failure before it.
    publish.publish("\n\ntext\n");
    ASSERT_TRUE(waitUntil([&] { return published.size() == 1; }));
    const QJsonObject sent = lastBody("/api/moments/publish");
    EXPECT_EQ(sent.value("content").toString(), "text");
    const QJsonArray medias = sent.value("medias").toArray();
    ASSERT_EQ(medias.size(), 2);
    EXPECT_EQ(medias.at(0).toObject().value("url").toString(), "https://cdn.example.com/1.png");
    // sortOrder counts from 0 in the order of the picked pictures, so the second one has 1.
    EXPECT_EQ(medias.at(1).toObject().value("sortOrder").toInt(), 1);

    PublishMomentPageState blank(nullptr, &momentService());
    QSignalSpy blankToasts(&blank, &PublishMomentPageState::toastRequested);
    blank.publish("\n \n\n");
    // Checked without waiting: blank text with no pictures is turned down inside the call itself.
    ASSERT_EQ(blankToasts.size(), 1);
    EXPECT_EQ(blankToasts.at(0).at(0).toString(), "不能发表空白动态");
}

TEST_F(MomentsPagesTest, AFailedPrivacySavePutsThePreviousChoiceBack) {
    // The client needs a copy of my user info first, since a saved choice is expected to show up
    // in it at the end.
    ws->send(QStringLiteral(R"({"type":"getUserInfo"})"));
    ASSERT_TRUE(waitUntil([&] { return ws->currentUserInfo().has_value(); }));
    PrivacySettingsPageState privacy(nullptr, &momentService(), ws);
    QSignalSpy toasts(&privacy, &PrivacySettingsPageState::toastRequested);
    privacy.start();
    ASSERT_TRUE(waitUntil([&] { return !privacy.loading(); }));
    EXPECT_EQ(privacy.selected(), int(MomentsVisibility::forever));

    refuse(QStringLiteral("/api/moments/privacy/global"));
    privacy.select(int(MomentsVisibility::threeDays));
    // The choice shows at once, before the server has answered.
    EXPECT_EQ(privacy.selected(), int(MomentsVisibility::threeDays));
    privacy.select(int(MomentsVisibility::none));  // ignored while saving
    ASSERT_TRUE(waitUntil([&] { return !privacy.saving(); }));
    // Back to the value held before the save, neither the refused choice nor the one made
    // meanwhile.
    EXPECT_EQ(privacy.selected(), int(MomentsVisibility::forever));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), "设置失败，请稍后再试");
    // A count of one proves that the choice made during the save was dropped and not sent later.
    EXPECT_EQ(requestsTo("/api/moments/privacy/global"), 1);

    server->control().clearFaults();
    privacy.select(int(MomentsVisibility::sevenDays));
    ASSERT_TRUE(waitUntil([&] { return !privacy.saving(); }));
    EXPECT_EQ(privacy.selected(), int(MomentsVisibility::sevenDays));
    // A successful save has to reach the stored preference, the client's copy of the user info and
    // the server's profile, checked in this order.
    EXPECT_EQ(runTask(prefsGetString("moments_visibility")), std::optional<QString>("7days"));
    ASSERT_TRUE(ws->currentUserInfo().has_value());
    EXPECT_EQ(ws->currentUserInfo()->value("momentsVisibility").toString(), "7days");
    EXPECT_EQ(store().profileFields(me.userId).value("momentsVisibility").toString(), "7days");
}

// A copy of the user info made before a newer one arrived never replaces
// the newer one; a current copy reaches every listener.
TEST_F(MomentsPagesTest, APublishedUserInfoCopyMustBeBasedOnTheLatestOne) {
    ws->send(QStringLiteral(R"({"type":"getUserInfo"})"));
    ASSERT_TRUE(waitUntil([&] { return ws->currentUserInfo().has_value(); }));
    // Noted together with the copy below; the pair tells later which state the copy was based on.
    const quint64 before = ws->currentUserInfoRevision();
    QVariantMap stale = *ws->currentUserInfo();
    stale.insert("momentsVisibility", "3days");
    ws->send(QStringLiteral(R"({"type":"getUserInfo"})"));
    // A repeated request raises the revision, which makes the copy above outdated.
    ASSERT_TRUE(waitUntil([&] { return ws->currentUserInfoRevision() != before; }));
    EXPECT_FALSE(ws->publishCurrentUserInfo(stale, before));
    EXPECT_NE(ws->currentUserInfo()->value("momentsVisibility").toString(), "3days");

    // Made after the second answer, so the single signal counted below belongs to the accepted
    // copy.
    QSignalSpy changes(ws, &WsClient::currentUserInfoChanged);
    QVariantMap fresh = *ws->currentUserInfo();
    fresh.insert("momentsVisibility", "7days");
    EXPECT_TRUE(ws->publishCurrentUserInfo(fresh, ws->currentUserInfoRevision()));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(ws->currentUserInfo()->value("momentsVisibility").toString(), "7days");
}

}  // namespace
}  // namespace qv
