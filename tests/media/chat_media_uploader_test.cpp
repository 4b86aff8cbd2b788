/*
 * Uploads files through ChatMediaUploader and UploadService to a local server and checks the
 * traffic from both ends. An upload first asks for a presigned put URL, then puts the file and, if
 * there is one, the thumbnail to the bucket server, and ends with the read URLs. The tests steer
 * this by scripting presign answers or by giving a bucket a behaviour such as a refusal, a reset
 * or a hang, then compare the received puts, the log and the progress values. The plain tests at
 * the end cover the error texts, the fallback rule and the naming helpers without any server.
 */
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include "core/base/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
// The sanitizer runtime's count of live heap bytes.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "account_store.h"
#include "bucket_put_server.h"
#include "core/net/net_fixture.h"
#include "media/chat_media_uploader.h"
#include "media/upload_service.h"
#include "media_store.h"
#include "media_test_support.h"
#include "server_control.h"

namespace qv {
namespace {

using test::runTask;

constexpr const char* kPresignPath = "/appserver/api/upload/direct/presign";

// Signs in as a seeded account and keeps the uploader on that client's HTTP stack, so a header the
// client adds to API calls would show up in the puts if it leaked there.
class ChatMediaUploadTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        api = makeClient();
        auto& accounts = server().server().accounts();
        const auto user = accounts.findUser(QStringLiteral("demo1"));
        // A fatal failure in SetUp makes gtest skip the test body, and the return it causes keeps
        // the next line from dereferencing an empty result.
        ASSERT_TRUE(user);
        storeToken(*api, accounts.createSession(user->id, {}));
        uploader = std::make_unique<ChatMediaUploader>(&api->http());
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }
    server::BucketPutServer& puts() { return server().server().bucketPuts(); }
    // The bodies of the presign requests in the order received. The size of the list is how the
    // tests tell whether, and how often, an upload asked for a URL.
    QList<QJsonObject> presigns() {
        QList<QJsonObject> out;
        for (const auto& r : server().control().receivedFor(kPresignPath)) {
            out.append(QJsonDocument::fromJson(r.body).object());
        }
        return out;
    }
    // A presign answer of the test's own, with the server's real targets.
    void scriptPresign(const QJsonObject& data, bool success = true, const QString& message = {}) {
        QJsonObject body{{"success", success}, {"data", data}};
        // An empty message leaves the key out altogether, which lets a test see the uploader's own
        // text for a refusal without a reason.
        if (!message.isEmpty()) {
            body.insert("message", message);
        }
        // Good for one request only: a test that needs several scripted answers has to call this
        // before each upload.
        server().control().addScript({"POST",
                                      kPresignPath,
                                      200,
                                      {{"Content-Type", "application/json"}},
                                      QJsonDocument(body).toJson(QJsonDocument::Compact),
                                      1});
    }
    QString target(const QString& bucket, const QString& key) { return puts().putUrl(bucket, key); }
    QString readUrl(const QString& bucket, const QString& key) {
        return server().server().origin() + "/oss/" + bucket + "/" + key;
    }

    QTemporaryDir dir;
    std::unique_ptr<ApiClient> api;
    // Points into api, so it is declared after it and destroyed before it.
    std::unique_ptr<ChatMediaUploader> uploader;
};

TEST_F(ChatMediaUploadTest, FileAndThumbnailGoToStorageWithoutAccountHeaders) {
    const QByteArray picture(300'000, 'p');
    QList<double> progress;
    const MediaUploadResult r = runTask(uploader->upload(
        std::make_shared<UploadCancelToken>(), "images", file("a.PNG", picture), [&](double f) { progress.append(f); },
        QByteArray("thumb-jpeg")));
    ASSERT_TRUE(r.success) << r.message.value_or("").toStdString();

    ASSERT_EQ(presigns().size(), 1);
    // The whole object is compared, so an additional key fails too. The extension is sent in lower
    // case although the file is named a.PNG.
    EXPECT_EQ(
        presigns()[0],
        (QJsonObject{{"extension", "png"}, {"category", "images"}, {"contentType", "image/png"}, {"hasThumb", true}}));
    ASSERT_EQ(puts().received().size(), 2);
    // The file is put first and the thumbnail second; the indexes rely on that order.
    const server::ReceivedPut& filePut = puts().received()[0];
    const server::ReceivedPut& thumbPut = puts().received()[1];
    EXPECT_EQ(filePut.bucket, "primary");
    EXPECT_EQ(filePut.header("content-type"), "image/png");
    EXPECT_EQ(filePut.header("content-length"), "300000");
    EXPECT_EQ(thumbPut.header("content-type"), "image/jpeg");
    // The put URL carries its own permission, so the account's token and device id must not reach
    // the storage host, neither with the file nor with the thumbnail.
    for (const auto& put : puts().received()) {
        EXPECT_TRUE(put.header("authorization").isEmpty());
        EXPECT_TRUE(put.header("x-device-id").isEmpty());
    }
    EXPECT_EQ(*r.url, readUrl("primary", filePut.key));
    EXPECT_EQ(*r.thumbnailUrl, readUrl("primary", thumbPut.key));
    EXPECT_EQ(*r.objectKey, filePut.key);
    EXPECT_EQ(*r.fileSize, picture.size());
    // What the server stored is what the sender had, served at the read URL.
    ASSERT_TRUE(server().server().media().object("primary", filePut.key));
    EXPECT_EQ(server().server().media().object("primary", filePut.key)->first, picture);

    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    // Looks at every value but the last: progress stays at or below 0.9 until the whole upload is
    // finished and then jumps to 1.0.
    for (qsizetype i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i], 0.9);
    }
    EXPECT_TRUE(log().has("INFO", "direct upload done"));
}

TEST_F(ChatMediaUploadTest, PrimaryRefusalsThatNameTheBucketGoToTheFallback) {
    struct Case {
        server::PutBehaviour primary;
        bool succeeds;
        QString bucket;  // where the file ended up
        // A value of -1 means the count is not checked, as for the connection that breaks halfway.
        int puts;
    };
    // The braces fill refuseStatus and then resetAfterBytes: {403} refuses with that status, while
    // {0, 4096} refuses nothing and cuts the connection after 4096 of the file's 20,000 bytes. A
    // count of 2 is the refused put plus the one to the fallback bucket; a count of 1 shows that
    // no second bucket was tried.
    const QList<Case> cases{
        {{403}, true, "fallback", 2}, {{404}, true, "fallback", 2},
        {{503}, true, "fallback", 2}, {{0, 4096}, true, "fallback", -1},  // reset halfway: a transport failure
        {{400}, false, "", 1},        {{401}, false, "", 1},
        {{409}, false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.primary.refuseStatus << " reset "
                                        << c.primary.resetAfterBytes);
        // The cases share one server and one log. Without clearing them, earlier puts would spoil
        // the counts, and a log record from an earlier case could satisfy a later one.
        puts().clearReceived();
        puts().clearBehaviours();
        log().records.clear();
        // Only the primary bucket misbehaves, so a put that moves on to the fallback bucket goes
        // through.
        puts().setBehaviour("primary", c.primary);
        const MediaUploadResult r = runTask(uploader->upload(std::make_shared<UploadCancelToken>(), "files",
                                                             file("b.pdf", QByteArray(20'000, 'f')), {}));
        EXPECT_EQ(r.success, c.succeeds);
        if (c.puts > 0) {
            EXPECT_EQ(puts().received().size(), c.puts);
        }
        if (c.succeeds) {
            EXPECT_TRUE(r.url->contains("/oss/fallback/files/"));
            bool failback = false;
            // The log calls the second target "failback", while the bucket in the URL is called
            // "fallback"; the two spellings are separate strings and both are checked.
            for (const LogRecord& rec : log().records) {
                failback =
                    failback || (rec.event == "direct upload done" &&
                                 rec.fields.value_or(QVariantMap()).value("uploadTarget").toString() == "failback");
            }
            EXPECT_TRUE(failback);
        } else {
            // The user's message has to name the status, for example 409, when no fallback is
            // tried.
            EXPECT_TRUE(r.message->contains(QString::number(c.primary.refuseStatus))) << r.message->toStdString();
            EXPECT_TRUE(log().has("ERROR", "direct upload failed"));
        }
    }
}

TEST_F(ChatMediaUploadTest, PresignAnswersDecideBeforeAnyPut) {
    const QString path = file("c.jpg", "jpeg-bytes");
    struct Case {
        QJsonObject data;
        bool success;
        QString message;
        std::optional<QString> wantMessage;  // none: success
        std::optional<QString> wantUrl;
    };
    // In order: a read URL without a put URL is refused as an invalid address; "url" serves as the
    // read URL when "fileUrl" is absent; a refusal passes on the server's message; a refusal
    // without one gets the uploader's own text.
    const QList<Case> cases{
        {{{"url", readUrl("primary", "x/1.jpg")}}, true, {}, QStringLiteral("上传地址无效"), {}},
        {{{"putUrl", target("primary", "x/2.jpg")}, {"url", readUrl("primary", "x/2.jpg")}},
         true,
         {},
         std::nullopt,
         readUrl("primary", "x/2.jpg")},
        {{}, false, QStringLiteral("配额已满"), QStringLiteral("配额已满"), {}},
        {{}, false, {}, QStringLiteral("获取上传地址失败"), {}},
    };
    for (const Case& c : cases) {
        scriptPresign(c.data, c.success, c.message);
        const MediaUploadResult r =
            runTask(uploader->upload(std::make_shared<UploadCancelToken>(), "images", path, {}));
        EXPECT_EQ(r.success, !c.wantMessage);
        if (c.wantMessage) {
            EXPECT_EQ(r.message, c.wantMessage);
        } else {
            EXPECT_EQ(r.url, c.wantUrl);
        }
    }
    // Drops the presigns of the cases above, so that the last check speaks only for the two
    // uploads below. Both must fail on the local file, before the server is asked for anything.
    server().control().clearReceived();
    const MediaUploadResult noExtension =
        runTask(uploader->upload(std::make_shared<UploadCancelToken>(), "files", file("README", "x"), {}));
    EXPECT_EQ(noExtension.message, QStringLiteral("文件必须有扩展名"));
    const MediaUploadResult missing =
        runTask(uploader->upload(std::make_shared<UploadCancelToken>(), "files", dir.filePath("gone.pdf"), {}));
    EXPECT_EQ(missing.message, QStringLiteral("文件不存在"));
    EXPECT_TRUE(presigns().isEmpty());
}

TEST_F(ChatMediaUploadTest, MissingThumbnailTargetsStillSucceedBelowTheThumbnailShare) {
    // The answer names no thumbnail target, although a thumbnail is handed in: the thumbnail is
    // dropped, only the file is put, and the upload still succeeds without a thumbnail URL.
    scriptPresign({{"putUrl", target("primary", "v/1.mp4")}, {"fileUrl", readUrl("primary", "v/1.mp4")}});
    QList<double> progress;
    const MediaUploadResult r = runTask(uploader->upload(
        std::make_shared<UploadCancelToken>(), "videos", file("v.mp4", QByteArray(50'000, 'v')),
        [&](double f) { progress.append(f); }, QByteArray("thumb")));
    ASSERT_TRUE(r.success);
    EXPECT_FALSE(r.thumbnailUrl);
    EXPECT_EQ(puts().received().size(), 1);
    // With at least two values the range below holds at least one element; for an empty range
    // max_element would return its end, which must not be dereferenced.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_LE(*std::max_element(progress.begin(), progress.end() - 1), 0.9);
}

TEST_F(ChatMediaUploadTest, ThumbnailFailureCostsOnlyTheThumbnail) {
    // The thumbnail's bucket refuses it and no fallback pair is named.
    server::PutBehaviour once{403};
    // File and thumbnail go to different buckets, so the refusal set on "thumbs" hits the
    // thumbnail alone.
    scriptPresign({{"putUrl", target("primary", "i/f.png")},
                   {"fileUrl", readUrl("primary", "i/f.png")},
                   {"thumbnailPutUrl", target("thumbs", "i/f_t.jpg")},
                   {"thumbnailUrl", readUrl("thumbs", "i/f_t.jpg")}});
    puts().setBehaviour("thumbs", once);
    const MediaUploadResult r = runTask(uploader->upload(std::make_shared<UploadCancelToken>(), "images",
                                                         file("e.png", "png"), {}, QByteArray("thumb")));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(*r.url, readUrl("primary", "i/f.png"));
    EXPECT_FALSE(r.thumbnailUrl);
    // The loss shows in the log and in the missing thumbnail URL, not in the result's success.
    EXPECT_TRUE(log().has("ERROR", "thumb upload failed"));
}

TEST_F(ChatMediaUploadTest, CancelDuringThePutEndsQuietly) {
    server::PutBehaviour hang;
    hang.hang = true;
    puts().setBehaviour("primary", hang);
    auto token = std::make_shared<UploadCancelToken>();
    // Started without waiting for its end, because the test has to act while the put is under way.
    // The test keeps its own pointer to the token for that.
    auto pending = test::start(uploader->upload(token, "files", file("big.zip", QByteArray(100'000, 'z')), {}));
    // Cancelling only after the bucket server has seen the put makes sure that the transfer itself
    // is interrupted, not the presign before it.
    ASSERT_TRUE(test::waitUntil([&] { return puts().received().size() == 1; }));
    EXPECT_FALSE(pending->done);
    token->cancel();
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }));
    EXPECT_FALSE(pending->value->success);
    EXPECT_EQ(pending->value->message, QStringLiteral("上传已取消"));
    EXPECT_EQ(puts().received().size(), 1);  // no fallback after a cancel
    // A cancel is the user's choice and must not be logged as a failed upload.
    EXPECT_FALSE(log().has("ERROR", "direct upload failed"));
}

#if !defined(QV_ADDRESS_SANITIZER)
// Peak resident memory (VmHWM) can be reset on Linux; the growth during the
// upload is what the file's size must not show up in.
qint64 statusKb(const char* key) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The key includes its colon. From a line such as "VmHWM:   1234 kB" the cut leaves "1234
        // kB", and its first word gives 1234. An unreadable file or an absent key gives -1.
        if (line.startsWith(key)) {
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}
#endif

TEST_F(ChatMediaUploadTest, LargeFileStreamsFromDiskWithFlatMemory) {
    constexpr qint64 kSize = 256LL * 1024 * 1024;
    const QString path = dir.filePath("big.mp4");
    {
        // Resizing sets the length without writing 256 MiB of data. The inner scope closes the
        // file before the upload opens it.
        QFile sparse(path);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(kSize));
    }
    // Writing 5 here makes Linux set the process's peak resident size back to its current size;
    // otherwise an earlier peak would be measured. QFile buffers the write, so the file has to be
    // closed before the baseline is taken.
    QFile clear("/proc/self/clear_refs");
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
    ASSERT_EQ(clear.write("5"), 1);
    clear.close();
#if defined(QV_ADDRESS_SANITIZER)
    // The sanitizer keeps freed blocks resident in its quarantine, so the
    // resident size says nothing here: the live heap is sampled instead.
    const qint64 before = qint64(__sanitizer_get_current_allocated_bytes() / 1024);
    qint64 peak = before;
    // The timer fires on this thread's event loop, which turns while the upload is awaited. A peak
    // shorter than the 5 ms between two samples can go unseen.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&peak] { peak = std::max(peak, qint64(__sanitizer_get_current_allocated_bytes() / 1024)); });
    sampler.start(5);
#else
    // Right after the reset, the current resident size is the level from which the peak starts to
    // grow.
    const qint64 before = statusKb("VmRSS:");
#endif
    const MediaUploadResult r =
        runTask(uploader->upload(std::make_shared<UploadCancelToken>(), "videos", path, {}), 120'000);
    ASSERT_TRUE(r.success) << r.message.value_or("").toStdString();
#if !defined(QV_ADDRESS_SANITIZER)
    const qint64 peak = statusKb("VmHWM:");
#endif
    ASSERT_EQ(puts().received().size(), 1);
    EXPECT_EQ(puts().received()[0].bytes, kSize);
    EXPECT_EQ(*r.fileSize, kSize);
    // Both values are in kB, so the limit is 32 MiB. Holding the file in memory would add 262,144
    // kB, eight times as much.
    EXPECT_LT(peak - before, 32 * 1024) << "peak growth " << (peak - before) << " kB";
}

// The order of the tests matters where a text fits several: "size and network" gets the size
// message, and "SocketException: timeout" gets the network message, not the timeout one. A text
// that fits none gets the general message.
TEST(UploadErrorText, FirstMatchingTestWins) {
    const QList<QPair<QString, QString>> cases{
        {"size and network", "文件大小超过限制，请压缩后重新发送"},
        {"body exceeds limit", "文件大小超过限制，请压缩后重新发送"},
        {"SocketException: timeout", "网络连接失败，请检查网络后重试"},
        {"read timeout", "上传超时，请稍后重试"},
        {"Network down", "上传失败，请稍后重试"},  // the tests are case-sensitive
        {"网络错误", "上传失败，请稍后重试"},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(uploadErrorText(text), want) << text.toStdString();
    }
}

TEST(ShouldUseFailbackUpload, ByKindAndStatus) {
    // Builds an error that carries a response, for which the status decides; the errors made by
    // the next helper have no response, so their kind alone decides.
    const auto status = [](int s) {
        HttpError e;
        e.kind = HttpErrorKind::badResponse;
        HttpResponse r;
        r.status = s;
        e.response = r;
        return e;
    };
    const auto kind = [](HttpErrorKind k) {
        HttpError e;
        e.kind = k;
        return e;
    };
    EXPECT_TRUE(shouldUseFailbackUpload(status(403)));
    EXPECT_TRUE(shouldUseFailbackUpload(status(404)));
    EXPECT_TRUE(shouldUseFailbackUpload(status(500)));
    // The upper edge of the 5xx range counts as a server failure too.
    EXPECT_TRUE(shouldUseFailbackUpload(status(599)));
    EXPECT_FALSE(shouldUseFailbackUpload(status(400)));
    EXPECT_FALSE(shouldUseFailbackUpload(status(401)));
    EXPECT_FALSE(shouldUseFailbackUpload(status(409)));
    EXPECT_TRUE(shouldUseFailbackUpload(kind(HttpErrorKind::connectionTimeout)));
    EXPECT_TRUE(shouldUseFailbackUpload(kind(HttpErrorKind::sendTimeout)));
    EXPECT_TRUE(shouldUseFailbackUpload(kind(HttpErrorKind::receiveTimeout)));
    EXPECT_TRUE(shouldUseFailbackUpload(kind(HttpErrorKind::connectionError)));
    EXPECT_TRUE(shouldUseFailbackUpload(kind(HttpErrorKind::unknown)));
    // A cancelled upload must not start again at another bucket, and a certificate that fails its
    // check is no reason to switch either.
    EXPECT_FALSE(shouldUseFailbackUpload(kind(HttpErrorKind::cancel)));
    EXPECT_FALSE(shouldUseFailbackUpload(kind(HttpErrorKind::badCertificate)));
}

// Adds nothing to the fixture; gtest takes the suite's name from the class, so these tests are
// listed under their own.
class UploadServiceTest : public ChatMediaUploadTest {};

TEST_F(UploadServiceTest, TwoFailedAttemptsThenSuccessWaitOnTheClock) {
    ManualClock clock;
    // Puts the manual clock in place before the service exists, so the waits between attempts pass
    // only when the test advances it.
    ScopedClock scoped(&clock);
    UploadService service(&api->http());
    server::PutBehaviour reset;
    // The connection breaks after 1024 of 40,000 bytes. For this service that is a failed attempt
    // to be repeated, where the chat uploader moves on to the fallback bucket.
    reset.resetAfterBytes = 1024;
    puts().setBehaviour("primary", reset);
    QList<double> progress;
    auto pending = test::start(
        service.upload("files", file("r.pdf", QByteArray(40'000, 'r')), [&](double f) { progress.append(f); }));
    // The sockets run in real time while the clock stands still, so the console line is the sign
    // that an attempt has ended and its wait can be measured.
    const auto failures = [&] { return consoleCount("[UploadService] direct upload attempt failed: "); };
    ASSERT_TRUE(test::waitUntil([&] { return failures() == 1; }));
    EXPECT_EQ(presigns().size(), 1);
    // The first wait is 800 ms: at 799 nothing may be sent, and one more millisecond starts the
    // second attempt. The second wait is twice as long, 1600 ms, and is tested the same way with
    // 1599 and 1.
    clock.advance(799);
    QCoreApplication::processEvents();
    EXPECT_EQ(presigns().size(), 1);
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return failures() == 2; }));
    EXPECT_EQ(presigns().size(), 2);  // a fresh put URL for every attempt
    // The bucket is repaired during the second wait, so the third attempt is the one that
    // succeeds.
    puts().clearBehaviours();
    clock.advance(1599);
    QCoreApplication::processEvents();
    EXPECT_EQ(presigns().size(), 2);
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return pending->done; }));
    ASSERT_TRUE(pending->value->success) << pending->value->message.value_or("").toStdString();
    EXPECT_EQ(presigns().size(), 3);
    // Without a thumbnail the key is left out of the request, not sent as false.
    EXPECT_FALSE(presigns()[0].contains("hasThumb"));
    EXPECT_EQ(progress.last(), 1.0);
    // This service holds progress at 0.99 or less until the end, a higher limit than the chat
    // uploader's 0.9.
    for (qsizetype i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i], 0.99);
    }
    for (const auto& put : puts().received()) {
        EXPECT_TRUE(put.header("authorization").isEmpty());
    }
}

TEST_F(UploadServiceTest, RefusedPresignIsNotTriedAgain) {
    UploadService service(&api->http());
    scriptPresign({}, false, QStringLiteral("不允许"));
    const MediaUploadResult r = runTask(service.upload("avatars", file("a.png", "png")));
    EXPECT_EQ(r.message, QStringLiteral("不允许"));
    // An answer that says no is final: its message goes straight to the caller, and a repeated
    // attempt would show up as a second presign.
    EXPECT_EQ(presigns().size(), 1);
    EXPECT_TRUE(consoleHas("[UploadService] presign failed: 不允许"));
}

TEST(UploadServiceNames, FoldersAndTypes) {
    // Only a known word is translated, here "image" to "images". Other text, including a different
    // case or added spaces, comes back unchanged as the folder name.
    EXPECT_EQ(UploadService::folderForCategory("image"), "images");
    EXPECT_EQ(UploadService::folderForCategory("Image"), "Image");  // exact words only
    EXPECT_EQ(UploadService::folderForCategory(" image "), " image ");
    EXPECT_EQ(UploadService::folderForCategory("debug_log"), "debug_log");
    EXPECT_EQ(UploadService::contentTypeForFile("/x/a.HEIC"), "application/octet-stream");
    // The dot belongs to the directory, so the file counts as having no extension and gets the
    // general type. The case of an extension does not matter, as Mp4 shows.
    EXPECT_EQ(UploadService::contentTypeForFile("/x.d/README"), "application/octet-stream");
    EXPECT_EQ(UploadService::contentTypeForFile("/x/a.Mp4"), "video/mp4");
}

}  // namespace
}  // namespace qv
