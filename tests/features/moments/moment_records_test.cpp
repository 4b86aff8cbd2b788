/*
 * Reads feed posts from JSON literals, writes them back, and checks the shown, cached and
 * publishable forms, with no server involved. The strict readers refuse an ill-typed field with
 * MomentReadError or a failure text; the lenient one used for the cache converts it or falls back
 * to a default. Most cases sit in tables whose name goes into SCOPED_TRACE, so a failed check
 * tells which row it came from. The debug console printer and the trusted origins are shared by
 * the whole process, so a test that changes one of them must put it back for those that follow.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/debug_console.h"
#include "features/moments/moment_list_model.h"
#include "features/moments/moment_records.h"
#include "features/moments/publish_moment_page_state.h"
#include "media/sender_url_policy.h"

namespace qv {
namespace {

// Text that does not parse, or whose top level is not an object, comes out as an empty map. A typo
// in a literal therefore shows as a post with default fields, not as a parse error.
QVariantMap json(const char* text) { return QJsonDocument::fromJson(text).object().toVariantMap(); }
// Keeps the kind of the top level, so an array arrives as a list and an object as a map;
// fromResponse has to tell these apart.
QVariant value(const char* text) { return QJsonDocument::fromJson(text).toVariant(); }

TEST(MomentRecordsTest, StrictRefusesWrongTypesWhereLenientRepairsThem) {
    struct Case {
        const char* name;
        const char* post;
        // When false, the strict read must accept the post too, because the odd field counts as
        // missing and not as ill-typed.
        bool strictFails;
        // Runs on the lenient result for every row, whether or not the strict read threw.
        std::function<void(const Moment&)> lenient;
    };
    // A null createdAt passes both readers and gives 0, while the text "abc" gives 0 in the
    // lenient one alone. The text "1700" is converted to the number.
    const std::vector<Case> cases = {
        {"numeric id", R"({"id":123})", true, [](const Moment& r) { EXPECT_EQ(r.id, "123"); }},
        {"text createdAt", R"({"id":"m","createdAt":"1700"})", true,
         [](const Moment& r) { EXPECT_EQ(r.createdAt, 1700); }},
        {"bad createdAt", R"({"id":"m","createdAt":"abc"})", true, [](const Moment& r) { EXPECT_EQ(r.createdAt, 0); }},
        {"null createdAt", R"({"id":"m","createdAt":null})", false, [](const Moment& r) { EXPECT_EQ(r.createdAt, 0); }},
        {"broken comments", R"({"id":"m","comments":[5,{"id":"b","createdAt":2},"x",{"id":"a","createdAt":1}]})", true,
         [](const Moment& r) {
             // The 5 and the "x" are dropped, which leaves b (createdAt 2) and a (createdAt 1),
             // sorted to a, b. The size is asserted first because the index below needs an
             // element; a failed assert leaves just this lambda.
             ASSERT_EQ(r.comments.size(), 2);
             EXPECT_EQ(r.comments[0].id, "a");  // oldest first
         }},
        {"likes as a map", R"({"id":"m","likes":{"id":"l"}})", true,
         [](const Moment& r) { EXPECT_TRUE(r.likes.isEmpty()); }},
        {"media without type", R"({"id":"m","medias":[{"url":"https://x/a.png"}]})", false,
         [](const Moment& r) { EXPECT_EQ(r.medias.at(0).type, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap post = json(c.post);
        if (c.strictFails) {
            EXPECT_THROW(Moment::fromJson(post), MomentReadError);
        } else {
            EXPECT_NO_THROW(Moment::fromJson(post));
        }
        c.lenient(Moment::fromCache(post));
    }
    // A missing media type is where the two readers differ: strict fills in IMAGE, lenient keeps
    // it empty, as the last row shows. A missing visibility becomes PUBLIC in both.
    EXPECT_EQ(Moment::fromJson(json(R"({"medias":[{"url":"u"}]})")).medias.at(0).type, "IMAGE");
    EXPECT_EQ(Moment::fromJson({}).visibilityType, "PUBLIC");
    EXPECT_EQ(Moment::fromCache({}).visibilityType, "PUBLIC");
}

TEST(MomentRecordsTest, TheStrictFormRoundTripsAndTheLenientFormLosesThePlace) {
    // The comments are given newest first (9, then 8) so that the read has to turn them round.
    const Moment post = Moment::fromJson(json(R"({"id":"m1","userId":"7","content":"hi","createdAt":5,
        "location":{"name":"West Lake","latitude":30.25},
        "medias":[{"url":"https://x/a.png","type":"IMAGE","sortOrder":0}],
        "likes":[{"id":"l","userId":"8","userDisplayName":"B","createdAt":6}],
        "comments":[{"id":"c2","createdAt":9,"content":"later"},{"id":"c1","createdAt":8,"content":"first"}]})"));
    EXPECT_EQ(post.comments.at(0).id, "c1");
    // Relies on Moment's equality covering the nested lists and the place; a field that toJson
    // forgot would differ here if equality compares it.
    EXPECT_EQ(Moment::fromJson(post.toJson()), post);
    const QVariantMap media = post.medias.at(0).toJson();
    // Absent optional values are written in two ways: the thumbnail's key is left out, while the
    // reply target's key stays with a null value.
    EXPECT_FALSE(media.contains("thumbnailUrl"));
    const QVariantMap comment = post.comments.at(0).toJson();
    // This check has to go with the next one, since value() of a missing key is null as well.
    EXPECT_TRUE(comment.contains("replyToUserId"));
    EXPECT_TRUE(comment.value("replyToUserId").isNull());

    const Moment lenient = toCacheRecord(post);
    // The record in memory still has the place; it is toCacheJson that leaves it out, so it is
    // lost on the way through the map.
    ASSERT_TRUE(lenient.location.has_value());
    EXPECT_EQ(lenient.location->name, "West Lake");
    const Moment back = Moment::fromJson(lenient.toCacheJson());
    EXPECT_FALSE(back.location.has_value());
    // Takes the place out of the original, so that the comparison proves nothing else was lost.
    Moment withoutPlace = post;
    withoutPlace.location.reset();
    EXPECT_EQ(back, withoutPlace);
}

TEST(MomentRecordsTest, PagesTellWhetherMoreFollow) {
    // Gives n posts with the ids "0" to n-1 and no other field, which is enough for a strict read.
    auto posts = [](int n) {
        QVariantList list;
        for (int i = 0; i < n; ++i) list.append(QVariantMap{{"id", QString::number(i)}});
        return list;
    };
    struct Case {
        const char* name;
        QVariant body;
        int count;
        bool hasMore;
    };
    // With a map of moments, a missing hasMore means false even when the page is full. A list has
    // no room for the flag, so its length decides: 10 of 10 means more, 9 of 10 means the end.
    const std::vector<Case> cases = {
        {"data map without hasMore", QVariantMap{{"data", QVariantMap{{"moments", posts(10)}}}}, 10, false},
        {"data map with hasMore", QVariantMap{{"data", QVariantMap{{"moments", posts(1)}, {"hasMore", true}}}}, 1,
         true},
        {"bare list of 10", posts(10), 10, true},
        {"bare list of 9", posts(9), 9, false},
        {"data list of 10", QVariantMap{{"data", posts(10)}}, 10, true},
        {"data null", value(R"({"data":null})"), 0, false},
        {"empty map", QVariantMap{}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the page size that a list's length is measured against.
        const MomentPage page = MomentPage::fromResponse(c.body, 10);
        EXPECT_EQ(page.moments.size(), c.count);
        EXPECT_EQ(page.hasMore, c.hasMore);
    }
    // The list itself is fine here; a hasMore of the wrong type is enough to refuse the whole
    // page.
    EXPECT_THROW(MomentPage::fromResponse(value(R"({"data":{"moments":[],"hasMore":"yes"}})"), 10), MomentReadError);
}

// A post with one field of the wrong type is left out of its page, named on
// the console, and the posts around it show; a page of which nothing reads
// fails, so that the feed says it could not load instead of showing none.
TEST(MomentRecordsTest, OneIllTypedPostCostsThatPostAloneAndAnUnreadablePageFails) {
    // Collects what the page reader prints while this test's printer is installed.
    QStringList console;
    const DebugPrintFn previous = setDebugConsolePrint([&](const QString& line) { console.append(line); });
    // Two of the faults sit inside a nested record, the place or a media, and still cost the whole
    // post that holds them.
    const struct {
        const char* name;
        const char* post;
    } illTyped[] = {
        {"latitude as a text", R"({"id":"bad","location":{"name":"P","latitude":"30.2"}})"},
        {"visibility as a number", R"({"id":"bad","visibilityType":1})"},
        {"media type as a number", R"({"id":"bad","medias":[{"url":"https://x/a.png","type":0}]})"},
    };
    for (const auto& c : illTyped) {
        SCOPED_TRACE(c.name);
        // The previous round read one more page after its lines were counted, so the list must
        // start empty for the count of one below.
        console.clear();
        // The bad post stands between two good ones, which shows that the read goes on after it
        // and keeps the order.
        const QVariantList posts{json(R"({"id":"a","content":"first"})"), json(c.post),
                                 json(R"({"id":"b","content":"last"})")};
        const MomentPage page =
            MomentPage::fromResponse(QVariantMap{{"data", QVariantMap{{"moments", posts}, {"hasMore", true}}}}, 10);
        ASSERT_EQ(page.moments.size(), 2);
        EXPECT_EQ(page.moments.at(0).id, "a");
        EXPECT_EQ(page.moments.at(1).id, "b");
        EXPECT_TRUE(page.hasMore);
        ASSERT_EQ(console.size(), 1);
        EXPECT_TRUE(console.first().contains("post skipped, id=bad")) << console.first().toStdString();

        // Alone in its list, the same post leaves nothing readable, and the skip turns into a
        // failure of the page.
        EXPECT_THROW(MomentPage::fromResponse(QVariantList{json(c.post)}, 10), MomentReadError);
    }
    EXPECT_THROW(MomentPage::fromResponse(value(R"({"data":{"moments":"none"}})"), 10), MomentReadError);
    // An empty list is a valid page: a page fails when it had posts and none could be read, not
    // when it had none.
    EXPECT_TRUE(MomentPage::fromResponse(value(R"({"data":{"moments":[]}})"), 10).moments.isEmpty());
    setDebugConsolePrint(previous);
}

// A big page is read straight from the reply's JSON text on a worker, a
// small one from the decoded variant tree: both must give the same posts,
// the same skipped-post lines and the same refusals.
TEST(MomentRecordsTest, ThePageReadFromTheBodyMatchesTheReadOfTheDecodedTree) {
    // Besides the three page shapes, the rows hold values where two parsers could easily part
    // ways: fractions for whole-number fields, a whole number too big for a double, an entry that
    // is no object, and nulls. The line breaks inside the raw strings are plain JSON white space.
    const char* bodies[] = {
        R"({"data":{"moments":[{"id":"a","createdAt":1700000000123,"location":{"name":"P","latitude":30.5},
            "medias":[{"url":"u","sortOrder":2.9},{"url":"v","type":"VIDEO","thumbnailUrl":"t"}],
            "likes":[{"id":"l","userId":"8","createdAt":6}],
            "comments":[{"id":"c2","createdAt":9,"replyToUserId":null},{"id":"c1","createdAt":8,"replyToUserId":"7"}]}],
            "hasMore":true}})",
        R"({"data":{"moments":[{"id":"big","createdAt":9007199254740993},{"id":"cut","createdAt":-2.5}]}})",
        R"({"data":{"moments":[{"id":"a"},7,{"id":"bad","visibilityType":1},{"id":12,"likes":{"id":"l"}}],
            "hasMore":null}})",
        R"({"data":{"moments":[{"id":"bad","medias":[{"url":"u","type":0}]}]}})",
        R"({"data":{"moments":"none"}})",
        R"({"data":{"moments":[],"hasMore":"yes"}})",
        R"({"data":[{"id":"1"},{"id":"2"}]})",
        R"([{"id":"1"},{"id":"2"},{"id":"3"}])",
        R"({"data":null})",
        R"({})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        QStringList treeLines;
        // The printer is swapped for the tree read alone, since the body read hands its lines back
        // in skippedLines.
        const DebugPrintFn previous = setDebugConsolePrint([&](const QString& line) { treeLines.append(line); });
        std::optional<MomentPage> fromTree;
        std::optional<QString> treeFailure;
        // One reader throws and the other fills a failure field. Turning the exception into an
        // optional text lets both be compared, with no value on either side meaning success.
        try {
            fromTree = MomentPage::fromResponse(value(body), 3);
        } catch (const MomentReadError& e) {
            treeFailure = QString::fromUtf8(e.what());
        }
        setDebugConsolePrint(previous);

        const MomentBodyRead fromBody = MomentPage::readBody(body, 3);
        EXPECT_EQ(fromBody.skippedLines, treeLines);
        EXPECT_EQ(fromBody.failure, treeFailure);
        // After a refusal there is no page from the tree to compare with, so just the lines and
        // the failure text count.
        if (fromTree) {
            EXPECT_EQ(fromBody.page.moments, fromTree->moments);
            EXPECT_EQ(fromBody.page.hasMore, fromTree->hasMore);
        }
    }
    // Agreement of the two readers would not reveal that both had rounded. This number is 2^53 +
    // 1, which a double would turn into 9007199254740992.
    EXPECT_EQ(MomentPage::readBody(R"({"data":{"moments":[{"id":"big","createdAt":9007199254740993}]}})", 3)
                  .page.moments.at(0)
                  .createdAt,
              9007199254740993LL);
    // A body cut off in the middle is reported in the failure field and not thrown.
    EXPECT_TRUE(MomentPage::readBody("{\"data\":", 3).failure.has_value());
}

// The cache record is built field by field from the strict post; it must
// equal what the lenient reader makes of the post's map form.
TEST(MomentRecordsTest, TheCacheRecordOfAPostEqualsTheLenientReadOfItsMap) {
    // The second media has just a url and the second comment has no reply target, so absent fields
    // are compared as well as filled ones.
    const Moment post = Moment::fromJson(json(R"({"id":"m1","userId":"7","userAvatarUrl":"a","userDisplayName":"甲",
        "content":"hi","visibilityType":"","createdAt":5,
        "location":{"name":"West Lake","address":"杭州","latitude":30.25,"longitude":120.1},
        "medias":[{"url":"https://x/a.png","type":"IMAGE","sortOrder":1,"thumbnailUrl":"t"},{"url":"b"}],
        "likes":[{"id":"l","userId":"8","userDisplayName":"B","createdAt":6}],
        "comments":[{"id":"c2","createdAt":9,"content":"later","replyToUserId":"8","replyToUserDisplayName":"B"},
                    {"id":"c1","createdAt":8,"content":"first"}]})"));
    const Moment direct = toCacheRecord(post);
    const Moment lenient = Moment::fromCache(post.toJson());
    EXPECT_EQ(direct.toJson(), lenient.toJson());
    // Stops the test before the dereferences below if either record lost its place.
    ASSERT_TRUE(direct.location && lenient.location);
    EXPECT_EQ(direct.location->toJson(), lenient.location->toJson());
    // The visibility was given as an empty text, and the cache record treats that like a missing
    // one.
    EXPECT_EQ(direct.visibilityType, "PUBLIC");
}

// A page that arrives is laid over the rows held: a row whose post changed
// in any shown field is redrawn, an unchanged one is left alone.
TEST(MomentRecordsTest, TheFeedRedrawsARowExactlyWhenItsPostChanged) {
    const Moment base = Moment::fromCache(json(R"({"id":"m","content":"hi","createdAt":5,
        "location":{"name":"P"},
        "medias":[{"url":"https://x/a.png","type":"IMAGE","sortOrder":0}],
        "likes":[{"id":"l","userId":"8","userDisplayName":"B","createdAt":6}],
        "comments":[{"id":"c","userId":"8","content":"first","createdAt":8}]})"));
    struct Case {
        const char* name;
        // Applied to a copy of the base post. The id stays the same, so the model can match the
        // new post to the row it holds.
        std::function<void(Moment&)> change;
        bool redrawn;
    };
    // The base picture has no thumbnail, so giving it an empty one must count as a change: no
    // value and an empty text are different.
    const std::vector<Case> cases = {
        {"the same post", [](Moment&) {}, false},
        {"the place gone", [](Moment& r) { r.location.reset(); }, true},
        {"the place renamed", [](Moment& r) { r.location->name = "Q"; }, true},
        {"the text", [](Moment& r) { r.content = "hello"; }, true},
        {"the author's name", [](Moment& r) { r.userDisplayName = "A"; }, true},
        {"a picture's thumbnail", [](Moment& r) { r.medias[0].thumbnailUrl = QString(); }, true},
        {"a like more", [](Moment& r) { r.likes.append(r.likes.first()); }, true},
        {"a liker's name", [](Moment& r) { r.likes[0].userDisplayName = "C"; }, true},
        {"a comment becomes a reply", [](Moment& r) { r.comments[0].replyToUserId = QString("7"); }, true},
        {"a comment's text", [](Moment& r) { r.comments[0].content = "edited"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MomentListModel model;
        model.setItems({base});
        int redraws = 0;
        // Connected after the first setItems, so the count covers the second one alone.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++redraws; });
        Moment changed = base;
        c.change(changed);
        model.setItems({changed});
        EXPECT_EQ(redraws, c.redrawn ? 1 : 0);
    }
}

TEST(MomentRecordsTest, CommentContentSplitsIntoTextAndPicture) {
    struct Case {
        const char* content;
        // No value means that the comment lacks this part, which is not the same as an empty text.
        std::optional<QString> image;
        std::optional<QString> text;
    };
    // The ending is looked for in the url's path, in any letter case. B.PNG?x=1 is therefore a
    // picture, while p?f=a.png, which has the ending in its query, stays text.
    const std::vector<Case> cases = {
        {"nice\nhttps://cdn.example.com/a/B.PNG?x=1", QStringLiteral("https://cdn.example.com/a/B.PNG?x=1"),
         QStringLiteral("nice")},
        {"https://cdn.example.com/s.gif", QStringLiteral("https://cdn.example.com/s.gif"), std::nullopt},
        {"https://cdn.example.com/p?f=a.png", std::nullopt, QStringLiteral("https://cdn.example.com/p?f=a.png")},
        {"  \n", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const CommentParts parts = splitCommentContent(QString::fromUtf8(c.content));
        EXPECT_EQ(parts.imageUrl, c.image);
        EXPECT_EQ(parts.text, c.text);
    }
}

TEST(MomentRecordsTest, OthersPicturesLoadOnlyFromAllowedOrigins) {
    // The origin includes the port: the same host on another port is among the refused urls below.
    const QUrl own(QStringLiteral("http://127.0.0.1:18480"));
    SenderUrlPolicy::instance().addTrustedOrigin(own);
    EXPECT_EQ(loadableMediaUrl("https://cdn.example.com/a.png"), "https://cdn.example.com/a.png");
    EXPECT_EQ(loadableMediaUrl("http://127.0.0.1:18480/a.png"), "http://127.0.0.1:18480/a.png");
    // A refused url comes back as an empty text. The list covers plain http, a private network
    // address even over https, other schemes and an empty input.
    for (const char* refused : {"http://cdn.example.com/a.png", "https://192.168.1.10/a.png",
                                "http://127.0.0.1:22/a.png", "file:///etc/passwd", "ftp://x/a.png", ""}) {
        EXPECT_EQ(loadableMediaUrl(refused), "") << refused;
    }
    Moment post;
    post.userAvatarUrl = "http://10.0.0.2/me.png";
    // The picture's url stands on a line of its own after the text, the form that
    // splitCommentContent takes apart.
    post.comments.append(MomentComment{"c", "8", "B", {}, {}, "look\nhttps://192.168.0.3/x.png", 1});
    const QVariantMap view = momentViewMap(post, "7");
    // The view map must apply the same rule to the avatar and to the comment's picture, so a page
    // showing them gets nothing to load.
    EXPECT_EQ(view.value("userAvatarUrl").toString(), "");
    EXPECT_EQ(view.value("comments").toList().at(0).toMap().value("imageUrl").toString(), "");
    SenderUrlPolicy::instance().removeTrustedOrigin(own);
}

TEST(MomentRecordsTest, ThePrivateMarkIgnoresLetterCaseAndShowsOnOwnPostsOnly) {
    Moment post;
    post.userId = "7";
    for (const char* visibility : {"private", "PRIVATE", "Private"}) {
        post.visibilityType = visibility;
        // The second argument is the viewer's id. The mark needs both a private post and a viewer
        // who is its author.
        EXPECT_TRUE(momentViewMap(post, "7").value("privateMark").toBool()) << visibility;
        EXPECT_FALSE(momentViewMap(post, "8").value("privateMark").toBool()) << visibility;
    }
    post.visibilityType = "public";
    EXPECT_FALSE(momentViewMap(post, "7").value("privateMark").toBool());
}

TEST(MomentRecordsTest, BlankLinesAroundAPostGoAndInnerOnesStay) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Whole blank lines go from both ends, but the spaces inside the first and last kept lines
    // stay. Lines of just spaces or tabs count as blank, so the second text ends up empty.
    const std::vector<Case> cases = {
        {"\n\n  word\n\n side \n\n\n", "  word\n\n side "},
        {"\n \n\t\n", ""},
        {"one", "one"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PublishMomentPageState::trimBlankLines(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(MomentRecordsTest, PublishPicturesStayWithinNineAndReorderByDrag) {
    PublishMomentPageState state;
    state.addImages({"a", "b", "c"});
    // The target is the place in the finished list: taking a out of a, b, c and putting it at 2
    // gives b, c, a.
    state.moveImage(0, 2);
    EXPECT_EQ(state.images(), QStringList({"b", "c", "a"}));
    state.moveImage(1, 1);
    EXPECT_EQ(state.images(), QStringList({"b", "c", "a"}));
    // Three pictures and four more make seven, which leaves room for two.
    state.addImages({"d", "e", "f", "g"});
    EXPECT_EQ(state.pickLimit(), 2);
    state.addImages({"h"});
    EXPECT_EQ(state.pickLimit(), 1);
    // Eight are held, so i takes the last place and j and k are dropped, without an error and
    // without pushing out earlier ones.
    state.addImages({"i", "j", "k"});
    EXPECT_EQ(state.images().size(), 9);
    EXPECT_EQ(state.images().last(), "i");
    EXPECT_EQ(state.pickLimit(), 0);
}

}  // namespace
}  // namespace qv
