/*
 * Checks how the sticker store keeps three places in step: the server's library, the local table
 * and the file cache. The fixture wires a real store to a local test server, with fakes for the
 * table and the cache whose contents the tests read directly. Requests go to the server's own
 * sticker library unless a test scripts an answer, which is how refusals and malformed replies are
 * produced. Sync, favourite, upload and removal are each checked for what they return and for what
 * they leave behind. The last two tests need no server: one covers preparing a picked file, the
 * other the rules for extensions, rows and maps.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "account_store.h"
#include "bucket_put_server.h"
#include "core/net/net_fixture.h"
#include "media/sticker_store.h"
#include "media/upload_service.h"
#include "media_store.h"
#include "media_test_support.h"
#include "server_control.h"
#include "sticker_library.h"
#include "support/fake_sticker_file_cache.h"
#include "support/fake_sticker_preparation.h"
#include "support/fake_sticker_storage.h"

namespace qv {
namespace {

using test::runTask;

// Used both to script answers and to look up received requests, so the two refer to the same
// endpoint.
constexpr const char* kStickersPath = "/appserver/api/v1/stickers";

// The sticker library of demo1 on the local server, its rows in a map
// standing in for the stickers table, and a file cache in a folder.
class StickerStoreTest : public test::NetTest {
protected:
    // The session is made in the server's account store and its token given to the client, so no
    // login request is sent. The store and the upload service share the client's HTTP object by
    // plain pointer, so the client must outlive both.
    void SetUp() override {
        NetTest::SetUp();
        api = makeClient();
        auto& accounts = server().server().accounts();
        const auto user = accounts.findUser(QStringLiteral("demo1"));
        ASSERT_TRUE(user);
        demo1 = user->id;
        storeToken(*api, accounts.createSession(user->id, {}));

        cache->folder = files.path();
        store =
            std::make_unique<StickerStore>(storage, &api->http(), cache, std::make_shared<UploadService>(&api->http()));
    }
    // The store goes first, while the client and server it points to are still there.
    void TearDown() override {
        store.reset();
        NetTest::TearDown();
    }

    // The server's side of the data, reached without HTTP: tests use it to fill the list or to see
    // what a call really registered.
    server::StickerLibrary& library() { return server().server().stickers(); }
    // The page numbers of the list requests, in order; each asked 50.
    QList<int> pagesAsked() {
        QList<int> pages;
        for (const auto& r : server().control().receivedFor(kStickersPath)) {
            // Adding a favourite is a POST to this same path, so other methods are left out.
            if (r.method != "GET") continue;
            const QUrlQuery query(r.query);
            EXPECT_EQ(query.queryItemValue("limit"), "50");
            pages.append(query.queryItemValue("page").toInt());
        }
        return pages;
    }
    // With times at -1 the answer does not run out: the endless hasMore case below gets it for
    // every page from a single call. The body must be an object or an array; another kind of value
    // would be sent as an empty array.
    void script(const QByteArray& method, const QString& path, const QJsonValue& body, int status = 200,
                int times = -1) {
        const QByteArray bytes = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                                 : QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
        server().control().addScript({method, path, status, {{"Content-Type", "application/json"}}, bytes, times});
    }

    // Order matters here. The rows, cached and downloads references point into the fakes, so each
    // fake is declared before the references to it. The store comes after the client and is
    // therefore destroyed before it.
    QTemporaryDir files;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<StickerStore> store;
    qint64 demo1 = 0;
    std::shared_ptr<test::FakeStickerStorage> storage = std::make_shared<test::FakeStickerStorage>();
    QMap<QString, QVariantMap>& rows = storage->rows;
    std::shared_ptr<test::FakeStickerFileCache> cache = std::make_shared<test::FakeStickerFileCache>();
    QMap<QString, QString>& cached = cache->cached;
    QStringList& downloads = cache->downloads;
};

TEST_F(StickerStoreTest, SyncPagesTheServersListIntoTheTableAndKeepsRowsRemovedElsewhere) {
    // At 50 a page, 120 stickers fill pages 0 and 1 and leave 20 for page 2, which ends the sync.
    // With the row for the removed sticker the table then holds 121.
    for (int i = 0; i < 120; ++i) {
        library().add(demo1, QStringLiteral("https://cdn.example/s/%1.png").arg(i));
    }
    // A sticker another device removed stays in the local table.
    rows.insert("gone", {{"id", "gone"}, {"original_url", "https://cdn.example/gone.png"}});
    // A picture already in the file cache gets its path; nothing is fetched.
    cached.insert("https://cdn.example/s/7.png", files.filePath("seven"));

    runTask(store->syncFromServer());
    EXPECT_EQ(pagesAsked(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(rows.size(), 121);
    EXPECT_TRUE(rows.contains("gone"));
    EXPECT_TRUE(downloads.isEmpty());
    // The removed sticker's row is skipped because the test inserted it without these columns.
    // Among the 120 synced rows just the one with a cached picture may have a path.
    int withFile = 0;
    for (const QVariantMap& row : rows) {
        if (row.value("id").toString() == "gone") continue;
        if (!row.value("local_path").isNull() && row.value("local_path").isValid()) ++withFile;
        EXPECT_EQ(row.value("is_favorite").toInt(), 1);
    }
    EXPECT_EQ(withFile, 1);
    const auto seven = std::find_if(rows.cbegin(), rows.cend(), [](const QVariantMap& r) {
        return r.value("original_url") == "https://cdn.example/s/7.png";
    });
    ASSERT_NE(seven, rows.cend());
    EXPECT_EQ(seven->value("local_path").toString(), files.filePath("seven"));
    // The loop counts from 0, so 7.png is the eighth sticker added, and its sort order comes out
    // as 8.
    EXPECT_EQ(seven->value("sort_order").toLongLong(), 8);
}

// How a sync ends on answers the real server would not give.
TEST_F(StickerStoreTest, SyncEndsOnAMisbehavingServer) {
    // The fraction is there for the check after the loop, where 2.9 must be stored as 2.
    const QJsonObject item{{"id", "s1"}, {"originalUrl", "https://cdn.example/1.png"}, {"sortOrder", 2.9}};
    struct Case {
        const char* name;
        QJsonObject answer;
        int status;
        int pages;         // pages asked
        int rowsAfter;     // rows stored
        bool consoleLine;  // "Error syncing stickers from backend: ..."
    };
    // In the first case each page brings the same id, so the page limit is what stops the sync,
    // yet a single row remains. An empty page ends the sync even when it says more, and a missing
    // hasMore counts as no more. A refusal with status 200 or a wrong items type ends it silently,
    // while the 503, the page limit and the bad id are logged.
    const QList<Case> cases{
        {"hasMore for ever",
         {{"success", true}, {"data", QJsonObject{{"items", QJsonArray{item}}, {"hasMore", true}}}},
         200,
         StickerStore::kMaxSyncPages,
         1,
         true},
        {"an empty page that says more",
         {{"success", true}, {"data", QJsonObject{{"items", QJsonArray{}}, {"hasMore", true}}}},
         200,
         1,
         0,
         false},
        {"no hasMore", {{"success", true}, {"data", QJsonObject{{"items", QJsonArray{item}}}}}, 200, 1, 1, false},
        {"refused", {{"success", false}, {"message", "不行"}}, 200, 1, 0, false},
        {"items not a list", {{"success", true}, {"data", QJsonObject{{"items", "x"}}}}, 200, 1, 0, false},
        {"server error", {{"success", false}, {"message", "维护中"}}, 503, 1, 0, true},
        {"an id that is not a text",
         {{"success", true}, {"data", QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 5}}}}, {"hasMore", true}}}},
         200,
         1,
         0,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Rows, scripts and requests are cleared so that the counts below belong to this case
        // alone.
        rows.clear();
        server().control().clearScripts();
        server().control().clearReceived();
        script("GET", kStickersPath, k.answer, k.status);
        // Console lines pile up over the cases; remembering the length lets the check look at the
        // new ones only.
        const qsizetype consoleBefore = consoleLines().size();
        // None of these answers may make the sync throw: an exception leaving this call would fail
        // the test. Errors show up in the console instead.
        runTask(store->syncFromServer(), 30000);
        EXPECT_EQ(pagesAsked().size(), k.pages);
        EXPECT_EQ(rows.size(), k.rowsAfter);
        const QStringList lines = consoleLines().mid(consoleBefore);
        const bool logged = std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
            return l.startsWith("Error syncing stickers from backend: ");
        });
        EXPECT_EQ(logged, k.consoleLine) << lines.join('\n').toStdString();
    }
    // Numbers are cut to integers.
    server().control().clearScripts();
    script("GET", kStickersPath, QJsonObject{{"success", true}, {"data", QJsonObject{{"items", QJsonArray{item}}}}});
    runTask(store->syncFromServer());
    EXPECT_EQ(rows.value("s1").value("sort_order").toLongLong(), 2);
    // The item has no createdAt, which is stored as 0.
    EXPECT_EQ(rows.value("s1").value("created_at").toLongLong(), 0);
}

TEST_F(StickerStoreTest, AFavouriteFromAPictureUrlIsKeptOnTheServerAndLocallyWithItsFile) {
    // Nothing is scripted yet, so this goes through the server's real library, and the count below
    // confirms the entry there.
    const StickerResult added = runTask(store->favoriteFromUrl("https://cdn.example/pic.jpg"));
    ASSERT_TRUE(added.sticker) << added.error.value_or("").toStdString();
    EXPECT_EQ(added.sticker->originalUrl, "https://cdn.example/pic.jpg");
    EXPECT_EQ(downloads, QStringList{"https://cdn.example/pic.jpg"});
    ASSERT_TRUE(added.sticker->localPath);
    EXPECT_EQ(rows.value(added.sticker->id).value("local_path").toString(), *added.sticker->localPath);
    EXPECT_EQ(library().count(demo1), 1);
    // The map uses the column names of the table and holds these three entries, without sort order
    // or creation time.
    EXPECT_EQ(added.sticker->toMap(), (QVariantMap{{"id", added.sticker->id},
                                                   {"original_url", "https://cdn.example/pic.jpg"},
                                                   {"local_path", *added.sticker->localPath}}));

    // The server's refusal text, and the fallbacks of odd answers.
    struct Case {
        const char* name;
        QJsonValue answer;
        QString error;
    };
    const QList<Case> cases{
        {"not a picture URL", QJsonValue(), QStringLiteral("图片地址无效")},
        {"refused without text", QJsonObject{{"success", false}}, QStringLiteral("收藏失败")},
        {"data not a map", QJsonObject{{"success", true}, {"data", "x"}}, QStringLiteral("服务器返回数据格式异常")},
        {"a list", QJsonArray{1}, QStringLiteral("服务器返回格式异常")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        server().control().clearScripts();
        if (!k.answer.isNull()) script("POST", kStickersPath, k.answer);
        const StickerResult r =
            runTask(store->favoriteFromUrl(k.answer.isNull() ? "file:///etc/passwd" : "https://x/y.png"));
        EXPECT_FALSE(r.sticker);
        EXPECT_EQ(r.error.value_or(""), k.error);
    }
    // The one row is from the successful favourite above; no failed attempt added another.
    EXPECT_EQ(rows.size(), 1);
}

TEST_F(StickerStoreTest, AnUploadedPictureIsRegisteredAndKeptWithoutADownload) {
    const QString picture = files.filePath("sticker_abc.png");
    test::writeFile(picture, QByteArray("\x89PNG\r\n\x1a\n-picture-", 17));
    const StickerResult added = runTask(store->uploadAndSave(picture));
    ASSERT_TRUE(added.sticker) << added.error.value_or("").toStdString();
    // The picture must reach the bucket exactly once, before its address is registered as a
    // sticker.
    ASSERT_EQ(server().server().bucketPuts().received().size(), 1);
    EXPECT_TRUE(added.sticker->originalUrl.contains("/stickers/")) << added.sticker->originalUrl.toStdString();
    EXPECT_TRUE(downloads.isEmpty());
    ASSERT_TRUE(added.sticker->localPath);
    QFile kept(*added.sticker->localPath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The bytes are compared, not the path, since the store may keep its copy under another name.
    EXPECT_EQ(kept.readAll(), QByteArray("\x89PNG\r\n\x1a\n-picture-", 17));
    EXPECT_TRUE(rows.contains(added.sticker->id));

    // A refused PUT ends as the upload's text; nothing is registered.
    server::PutBehaviour refuse;
    refuse.refuseStatus = 400;
    // The refusal is set after the first upload has succeeded, so the library count of 1 at the
    // end shows that the second picture was not registered.
    server().server().bucketPuts().setBehaviour("primary", refuse);
    const StickerResult failed = runTask(store->uploadAndSave(picture), 30000);
    EXPECT_FALSE(failed.sticker);
    EXPECT_FALSE(failed.error.value_or("").isEmpty());
    EXPECT_EQ(library().count(demo1), 1);
}

TEST_F(StickerStoreTest, RemovalDeletesTheLocalRowOnlyWhenTheServerAgreed) {
    const StickerResult added = runTask(store->favoriteFromUrl("https://cdn.example/pic.gif"));
    ASSERT_TRUE(added.sticker);
    // The result is a pair: whether the removal succeeded, and an error text that is empty on
    // success.
    const auto removed = runTask(store->remove(added.sticker->id));
    EXPECT_TRUE(removed.first);
    EXPECT_FALSE(removed.second);
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(library().count(demo1), 0);

    // This row exists in the local table alone. The first case scripts nothing, so the server
    // answers for an id it does not know.
    rows.insert("stk_999", {{"id", "stk_999"}});
    struct Case {
        const char* name;
        QJsonValue answer;
        QString error;
    };
    const QList<Case> cases{
        {"unknown id", QJsonValue(), QStringLiteral("表情不存在")},
        {"refused without text", QJsonObject{{"success", false}}, QStringLiteral("删除失败")},
        {"a list", QJsonArray{}, QStringLiteral("服务器返回格式异常")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        server().control().clearScripts();
        if (!k.answer.isNull()) script("DELETE", QString(kStickersPath) + "/stk_999", k.answer);
        const auto r = runTask(store->remove("stk_999"));
        EXPECT_FALSE(r.first);
        EXPECT_EQ(r.second.value_or(""), k.error);
        // The row must survive each failure, or the sticker would vanish here while the server
        // still lists it.
        EXPECT_TRUE(rows.contains("stk_999"));
    }
    // An id that is no path segment never reaches another path.
    EXPECT_EQ(runTask(store->remove("..")).second.value_or(""), QStringLiteral("删除失败"));
}

// Only a prepared file that is there is uploaded; a preparation that fails,
// or none bound, gives no file rather than an error.
TEST(StickerPreparationTest, OnlyAPreparedFileThatExistsIsKept) {
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("prepared.png"));
    QFile file(written);
    // Opening for writing creates the file, and it stays empty: being there is enough to be kept.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The last case answers with a file that does exist but also fails, so it shows that the
    // failure wins over the answer.
    const struct {
        const char* what;
        std::optional<QString> answer;
        bool fails;
        std::optional<QString> kept;
    } cases[] = {
        {"written", written, false, written},
        {"not written", dir.filePath(QStringLiteral("missing.png")), false, std::nullopt},
        {"nothing prepared", std::nullopt, false, std::nullopt},
        {"failed", written, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto preparation = std::make_shared<test::FakeStickerPreparation>();
        preparation->answer = c.answer;
        preparation->fails = c.fails;
        // Storage, client, cache and uploads are null because preparing a file uses none of them.
        StickerStore store(nullptr, nullptr, nullptr, nullptr, preparation);
        EXPECT_EQ(runTask(store.preprocess(QStringLiteral("/pick/a.jpg"))), c.kept) << c.what;
        // The picked path must be handed on unchanged and exactly once, even when the preparation
        // fails.
        EXPECT_EQ(preparation->sources, QStringList{QStringLiteral("/pick/a.jpg")}) << c.what;
    }
    StickerStore unbound(nullptr);
    EXPECT_EQ(runTask(unbound.preprocess(QStringLiteral("/pick/a.jpg"))), std::nullopt);
}

TEST(StickerRules, ExtensionsRowsAndReplies) {
    // The extension comes from the last suffix of the path, whatever its case and without query or
    // fragment. So a.GIF gives .gif, a.jpeg becomes .jpg, and a.gif.txt falls back to .png, as do
    // a missing suffix and a URL that cannot be parsed.
    const QList<std::pair<QString, QString>> extensions{
        {"https://h/a.GIF", ".gif"},     {"https://h/a.webp?x=1", ".webp"}, {"https://h/a.jpeg", ".jpg"},
        {"https://h/a.jpg#f", ".jpg"},   {"https://h/a.png", ".png"},       {"https://h/a", ".png"},
        {"https://h/a.gif.txt", ".png"}, {"http://[::1", ".png"},
    };
    for (const auto& [url, ext] : extensions) {
        EXPECT_EQ(stickerExtensionOf(url), ext) << url.toStdString();
    }
    // A missing originalUrl becomes an empty text, while one of the wrong type throws, as the
    // check with 5 shows. Numbers are more lenient: 3.7 is cut to 3.
    const QVariantMap row = stickerRowFromServer({{"id", "a"}, {"sortOrder", 3.7}, {"createdAt", "12"}}, std::nullopt);
    EXPECT_EQ(row.value("original_url").toString(), "");
    EXPECT_EQ(row.value("sort_order").toLongLong(), 3);
    EXPECT_EQ(row.value("created_at").toLongLong(), 0);  // a text is not a number here
    EXPECT_TRUE(row.value("local_path").isNull());
    EXPECT_THROW(stickerRowFromServer({{"originalUrl", 5}}, std::nullopt), std::runtime_error);

    // Maps are read with camel-case keys here and with the table's local_path below, where a null
    // value must give no path instead of an empty one.
    const FavoriteSticker camel = FavoriteSticker::fromMap({{"id", "x"}, {"originalUrl", "u"}, {"localPath", "/p"}});
    EXPECT_EQ(camel, (FavoriteSticker{"x", "u", QStringLiteral("/p")}));
    EXPECT_FALSE(FavoriteSticker::fromMap({{"id", "x"}, {"local_path", QVariant()}}).localPath);
}

}  // namespace
}  // namespace qv
