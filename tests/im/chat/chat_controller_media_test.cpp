/*
 * Drives the media sending of a chat page, or of its sender alone, against a fake uploader, fake
 * processor and test server. A send measures the local file, shows a pending entry, keeps an
 * outbox row and uploads; it ends as a stored server message or as a failed row. The fixture
 * records upload calls and holds them at a gate, so tests can look at the state halfway, close the
 * page or destroy the sender. Gate and failure text must be set before the upload reads them, and
 * outbox and server results are mostly waited for, since they can land after the send's own task.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "chat_controller_fixture.h"
#include "core/net/shared_flight.h"
#include "im/chat/chat_media_sender.h"
#include "im/chat/chat_send_context.h"
#include "im/content/chat_media.h"
#include "support/fake_local_media_files.h"
#include "support/fake_media_processor.h"
#include "support/fake_media_uploader.h"

namespace qv::test {
namespace {

// Holds an upload until the test opens it; a cancel opens it too.
class UploadGate {
public:
    // The flag is set and the flight taken out before resolve runs, so whatever resumes from it
    // finds an open gate, and a later close followed by a wait starts on a fresh flight instead of
    // a resolved one.
    void open() {
        opened_ = true;
        if (auto flight = std::exchange(flight_, nullptr)) flight->resolve(true);
    }
    // Holds only uploads that test the gate afterwards; one that has already passed isOpen runs
    // on.
    void close() { opened_ = false; }
    bool isOpen() const { return opened_; }
    // Made on first demand and shared by waiters until open drops it. A waiter keeps its own
    // pointer, because open empties flight_ while the wait may still be ending.
    std::shared_ptr<SharedFlight<bool>> flight() {
        if (!flight_) flight_ = std::make_shared<SharedFlight<bool>>();
        return flight_;
    }

private:
    bool opened_ = false;
    std::shared_ptr<SharedFlight<bool>> flight_;
};

// Starts a road and tells when it has ended.
std::shared_ptr<bool> begin(QCoro::Task<void> task) {
    // Shared by the test and the detached coroutine, so the flag stays valid whichever of the two
    // ends first.
    auto done = std::make_shared<bool>(false);
    // The task and flag are passed as parameters, not captured: parameters are moved into the
    // coroutine frame, while captures would die with this temporary lambda at the first
    // suspension. The task it returns is dropped, and the coroutine still runs to its end.
    [](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    return done;
}

// One request as the uploader received it. An empty thumbnail means none was passed, which is what
// a plain file upload must show.
struct UploadCall {
    QString category;
    QString path;
    std::optional<QByteArray> thumbnail;
};

// Replaces the media services of the base fixture with fakes that read gate, calls and failWith
// through this object. A test may swap a processor function before it opens its chat, as the held
// probe does.
class ChatMediaSendTest : public ChatControllerFixture {
protected:
    void SetUp() override {
        ChatControllerFixture::SetUp();
        // A gate starts closed, so it is opened here; only tests that want to look at a running
        // upload close it again.
        gate.open();
        auto uploader = std::make_shared<FakeMediaUploader>();
        // This lambda only forwards to a static coroutine. The arguments then live in that
        // coroutine's frame, and the upload can wait at the gate without depending on the lambda's
        // captures.
        uploader->answer = [this](UploadCancelTokenPtr token, QString category, QString path, UploadProgressFn progress,
                                  std::optional<QByteArray> thumbnail) {
            return fakeUpload(this, std::move(token), std::move(category), std::move(path), std::move(progress),
                              std::move(thumbnail));
        };
        processor = std::make_shared<FakeMediaProcessor>();
        // The picture's size comes from here. The default result for .webp stands for a picture
        // that cannot be read and leads to the refusal toast; other paths measure 4000 by 3000 and
        // get thumbnail bytes.
        processor->processing = [](QString path) -> QCoro::Task<ProcessedImage> {
            if (path.endsWith(".webp")) co_return ProcessedImage{};  // undecodable
            co_return ProcessedImage{4000, 3000, QByteArray("thumb-jpeg")};
        };
        // Differs on purpose from the processed picture and the video probe: no expected content
        // below carries 288 by 512, so a size taken from the wrong source would show.
        processor->dimensions = [](QString) -> QCoro::Task<std::pair<double, double>> {
            co_return std::pair<double, double>{288, 512};
        };
        // Writes a real file, because the bytes are read back from the returned path: the video
        // test expects "frame" as the uploaded thumbnail.
        processor->videoThumbnail = [](QString, QString target) -> QCoro::Task<std::optional<QString>> {
            QFile f(target);
            f.open(QIODevice::WriteOnly);
            f.write("frame");
            co_return target;
        };
        processor->videoProbe = [](QString) -> QCoro::Task<VideoDimensions> { co_return VideoDimensions{1080, 1920}; };
        auto files = std::make_shared<FakeLocalMediaFiles>();
        files->folder = dir.path();
        media.uploader = uploader;
        media.processor = processor;
        media.files = files;
    }

    static QCoro::Task<MediaUploadResult> fakeUpload(ChatMediaSendTest* self, UploadCancelTokenPtr token,
                                                     QString category, QString path, UploadProgressFn progress,
                                                     std::optional<QByteArray> thumbnail) {
        // Recorded before the first possible suspension, so a test that sees one call knows the
        // uploader was reached and, with a closed gate, that the upload is being held.
        self->calls.append({category, path, thumbnail});
        // Set before the wait; otherwise a cancel during a held upload would leave it waiting for
        // a test that never opens the gate. The gate belongs to the fixture, so the stop opens it
        // for other held uploads too.
        token->setStop([gate = &self->gate] { gate->open(); });
        if (progress) progress(0.0);
        if (!self->gate.isOpen()) {
            std::shared_ptr<SharedFlight<bool>> flight = self->gate.flight();
            co_await flight->wait();
        }
        // The wait is over, so a later cancel has nothing left to stop and must not open a gate
        // that a test has closed again.
        token->clearStop();
        MediaUploadResult r;
        // Checked before failWith, so a cancelled upload reports the cancellation even when a
        // failure text is set.
        if (token->isCancelled()) {
            r.message = QStringLiteral("上传已取消");
            co_return r;
        }
        if (self->failWith) {
            r.message = *self->failWith;
            co_return r;
        }
        // Results are derived from the file name: a.png in images gets the key images/a.png, and
        // its thumbnail is named t_a.png. The thumbnail address is filled only if thumbnail bytes
        // came in, so a file card ends without one.
        const QString name = path.section('/', -1);
        r.success = true;
        r.url = "https://oss.example/" + category + "/" + name;
        if (thumbnail) r.thumbnailUrl = "https://oss.example/" + category + "/t_" + name;
        r.objectKey = category + "/" + name;
        co_return r;
    }

    QString file(const QString& name, qint64 size = 64) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.resize(size);  // sparse: limits are tested at their exact sizes
        return path;
    }
    // Gives an empty map until the server has stored the message, so tests wait on isEmpty before
    // they read a field.
    QVariantMap serverCopy(const QString& clientMessageId) {
        for (const QVariant& v : realtime->storedMessages(conv)) {
            if (v.toMap().value("clientMessageId").toString() == clientMessageId) return v.toMap();
        }
        return {};
    }
    // Gives an empty map when no row has this id. A send_status read from it is then 0, the same
    // as a waiting row, so a test for 0 must first make sure that the row exists.
    QVariantMap outboxRow(const QString& id) {
        for (const QVariant& v : outboxRows()) {
            if (v.toMap().value("client_message_id").toString() == id) return v.toMap();
        }
        return {};
    }

    // Holds the picked files and the generated thumbnails, and removes them from disk when the
    // fixture is destroyed.
    QTemporaryDir dir;
    std::shared_ptr<FakeMediaProcessor> processor;
    UploadGate gate;
    QList<UploadCall> calls;
    // Read when the upload ends, not when it starts, so a test can still set it while the upload
    // is held at the gate. Empty means the upload succeeds.
    std::optional<QString> failWith;
};

TEST_F(ChatMediaSendTest, APictureIsPendingWithItsLocalFormThenLeavesWithItsFinalContent) {
    ChatMessageController& c = openDirect();
    // Closed before the send starts, so the entry can be examined while it is pending.
    gate.close();
    const QString path = file("a.png");
    auto sending =
        begin(c.media().sendMediaFile(PickedMedia::fromPath(path, QStringLiteral("image/png"), MediaSource::file)));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    const QString id = newestClientId(c);
    const QVariantMap entry = entryOf(c, id);
    EXPECT_EQ(entry.value("contentType").toInt(), 1);
    EXPECT_EQ(entry.value("time").toString(), QStringLiteral("上传中..."));
    // Compared as a map, so the key order of the local form is free. The content that leaves for
    // the server is compared as text further down, which fixes its key order and its whole-number
    // sizes.
    EXPECT_EQ(QJsonDocument::fromJson(entry.value("text").toString().toUtf8()).object().toVariantMap(),
              (QVariantMap{{"url", path}, {"width", 4000}, {"height", 3000}}));
    // The outbox row holds the local form for the list, no command to replay.
    ASSERT_TRUE(waitUntil([&] { return !outboxRow(id).isEmpty(); }));
    EXPECT_TRUE(outboxRow(id).value("payload").toString().isEmpty());
    EXPECT_EQ(outboxRow(id).value("send_status").toInt(), 0);
    EXPECT_EQ(calls[0].category, "images");
    EXPECT_EQ(calls[0].thumbnail, QByteArray("thumb-jpeg"));

    // Progress reaches the list at most every 100 ms, 1.0 always.
    c.media().updateUploadProgress(id, 0.30);
    c.media().updateUploadProgress(id, 0.31);
    // The clock has not moved since the uploader reported 0.0, so 0.30 and 0.31 both fall within
    // the interval and are dropped.
    EXPECT_DOUBLE_EQ(entryOf(c, id).value("uploadProgress").toDouble(), 0.0);
    clock.advance(100);
    c.media().updateUploadProgress(id, 0.32);
    EXPECT_DOUBLE_EQ(entryOf(c, id).value("uploadProgress").toDouble(), 0.32);
    // Sent at the same clock time as 0.32, so only the exception for a finished upload lets it
    // through.
    c.media().updateUploadProgress(id, 1.0);
    EXPECT_DOUBLE_EQ(entryOf(c, id).value("uploadProgress").toDouble(), 1.0);

    gate.open();
    ASSERT_TRUE(waitUntil([&] { return *sending; }));
    ASSERT_TRUE(waitUntil([&] { return !serverCopy(id).isEmpty(); }));
    EXPECT_EQ(serverCopy(id).value("contentType").toInt(), 1);
    EXPECT_EQ(serverCopy(id).value("content").toString(),
              QStringLiteral("{\"url\":\"https://oss.example/images/a.png\",\"width\":4000,\"height\":3000,"
                             "\"ext\":\"png\",\"thumbnailUrl\":\"https://oss.example/images/t_a.png\","
                             "\"mime\":\"image/png\"}"));
    EXPECT_EQ(c.media().runningUploads(), 0);
}

TEST_F(ChatMediaSendTest, RefusalsEndInTheirToastAndLeaveNothing) {
    ChatMessageController& c = openDirect();
    // One pick and its outcome. Type and name are given separately because they may disagree, as
    // they do for the clip below.
    struct Case {
        QString name;
        qint64 size;
        std::optional<QString> mime;
        QString toast;  // "" : accepted
    };
    // The picture limit is 100 * 1024 * 1024 = 104,857,600 bytes and is itself allowed. One byte
    // more is refused, yet its toast still reads 100.0MB because the size is rounded to one
    // decimal.
    const QList<Case> cases{
        {"p.heic", 10, "image/heic", QStringLiteral("Linux 桌面暂不支持直接粘贴 HEIC/HEIF，请先转成 JPG/PNG")},
        {"limit.jpg", 104'857'600, "image/jpeg", ""},
        {"over.jpg", 104'857'601, "image/jpeg",
         QStringLiteral("图片大小 100.0MB 超过限制（最大100MB），请压缩后重新发送")},
        {"v.mov", 600LL * 1024 * 1024, "video/quicktime",
         QStringLiteral("视频大小 600.0MB 超过限制（最大500MB），请压缩后重新发送")},
        {"broken.webp", 10, "image/webp", QStringLiteral("无法解析 .webp 图片，请转成 JPG/PNG 后重试")},
        // A HEIC picture whose type says video is a video, not refused as HEIC.
        {"clip.heic", 10, "video/heic", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name.toStdString());
        toasts.clear();
        const int before = c.messages().size();
        const int callsBefore = calls.size();
        // The gate is open, so the send runs to its end here and the counts below are final for
        // this case.
        runTask(c.media().sendMediaFile(PickedMedia::fromPath(file(k.name, k.size), k.mime, MediaSource::gallery)));
        if (k.toast.isEmpty()) {
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join('|').toStdString();
            EXPECT_EQ(c.messages().size(), before + 1);
            EXPECT_EQ(calls.size(), callsBefore + 1);
        } else {
            // The whole list is compared, so a refusal that showed a second toast would fail. The
            // unchanged counts show that it was refused before an entry or an upload was made.
            EXPECT_EQ(toasts, QStringList{k.toast});
            EXPECT_EQ(c.messages().size(), before);
            EXPECT_EQ(calls.size(), callsBefore);
        }
    }
    // Files: exactly 20 GiB is sent, one byte more is refused.
    toasts.clear();
    runTask(c.media().sendFileAt(file("whole.bin", MAX_FILE_SEND_BYTES)));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(calls.last().category, "files");
    const int callsBefore = calls.size();
    // The toast list is still empty from the accepted file, so the next check sees this refusal
    // alone.
    runTask(c.media().sendFileAt(file("more.bin", MAX_FILE_SEND_BYTES + 1)));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("文件大小不能超过 20GB")});
    EXPECT_EQ(calls.size(), callsBefore);
}

TEST_F(ChatMediaSendTest, AFileLeavesAsAFileCard) {
    ChatMessageController& c = openDirect();
    runTask(c.media().sendFileAt(file("report.pdf", 1234)));
    const QString id = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return !serverCopy(id).isEmpty(); }));
    EXPECT_EQ(serverCopy(id).value("contentType").toInt(), 4);
    EXPECT_EQ(
        serverCopy(id).value("content").toString(),
        QStringLiteral("{\"url\":\"https://oss.example/files/report.pdf\",\"name\":\"report.pdf\",\"size\":1234}"));
    EXPECT_FALSE(calls.last().thumbnail);
}

// The file is only 64 zero bytes, so size and thumbnail can come only from the processor: 1080 by
// 1920 from the probe, and the thumbnail from the frame file that was written.
TEST_F(ChatMediaSendTest, AVideoTakesTheProbedSizeAndItsThumbnail) {
    ChatMessageController& c = openDirect();
    runTask(c.media().sendMediaFile(
        PickedMedia::fromPath(file("m.mp4"), QStringLiteral("video/mp4"), MediaSource::gallery)));
    const QString id = newestClientId(c);
    ASSERT_TRUE(waitUntil([&] { return !serverCopy(id).isEmpty(); }));
    EXPECT_EQ(serverCopy(id).value("contentType").toInt(), 3);
    EXPECT_EQ(serverCopy(id).value("content").toString(),
              QStringLiteral("{\"url\":\"https://oss.example/videos/m.mp4\",\"width\":1080,\"height\":1920,"
                             "\"ext\":\"mp4\",\"thumbnailUrl\":\"https://oss.example/videos/t_m.mp4\","
                             "\"mime\":\"video/mp4\"}"));
    EXPECT_EQ(calls.last().thumbnail, QByteArray("frame"));
}

TEST_F(ChatMediaSendTest, AFailedUploadMarksTheEntryAndTheOutboxRow) {
    ChatMessageController& c = openDirect();
    // A raw network error in English; the toast expected below is the readable text it is turned
    // into, not this string.
    failWith = QStringLiteral("network is unreachable");
    runTask(
        c.media().sendMediaFile(PickedMedia::fromPath(file("b.png"), QStringLiteral("image/png"), MediaSource::file)));
    const QString id = newestClientId(c);
    const QVariantMap entry = entryOf(c, id);
    EXPECT_TRUE(entry.value("sendFailed").toBool());
    // Both keys must be gone, not just empty, or the list could still draw a failed entry as
    // uploading.
    EXPECT_FALSE(entry.contains("time"));
    EXPECT_FALSE(entry.contains("uploadProgress"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("网络连接失败，请检查网络后重试")});
    ASSERT_TRUE(waitUntil([&] { return outboxRow(id).value("send_status").toInt() == 1; }));
    EXPECT_TRUE(serverCopy(id).isEmpty());
}

// Leaving the page cancels its uploads quietly; the row is failed, shown
// failed on the next opening, and the resend uploads the local file again
// under the same id.
TEST_F(ChatMediaSendTest, ThePageClosedDuringAnUploadLeavesAFailedRowThatResends) {
    ChatMessageController& c = openDirect();
    gate.close();
    const QString path = file("c.png");
    auto sending =
        begin(c.media().sendMediaFile(PickedMedia::fromPath(path, QStringLiteral("image/png"), MediaSource::file)));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    const QString id = newestClientId(c);
    // Nothing opens the gate here: the cancel does so through the token's stop, and without it the
    // wait below would run out.
    c.dispose();
    ASSERT_TRUE(waitUntil([&] { return *sending; }));
    EXPECT_TRUE(toasts.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return outboxRow(id).value("send_status").toInt() == 1; }));

    gate.open();
    ChatMessageController& again = openDirect();
    ASSERT_TRUE(entryOf(again, id).value("sendFailed").toBool());
    again.resendMessage(id);
    // Checked without waiting: the resend must turn the failed entry back to uploading before it
    // returns.
    EXPECT_EQ(entryOf(again, id).value("time").toString(), QStringLiteral("上传中..."));
    ASSERT_TRUE(waitUntil([&] { return !serverCopy(id).isEmpty(); }));
    EXPECT_EQ(calls.last().category, "images");
    EXPECT_EQ(calls.last().path, path);
    const QVariantMap sent =
        QJsonDocument::fromJson(serverCopy(id).value("content").toString().toUtf8()).object().toVariantMap();
    EXPECT_EQ(sent.value("url").toString(), "https://oss.example/images/c.png");
    EXPECT_EQ(serverCopy(id).value("contentType").toInt(), 1);
}

// A free coroutine that gets the gate by pointer, so it can suspend without relying on the
// captures of the lambda that calls it.
QCoro::Task<VideoDimensions> heldProbe(UploadGate* gate) {
    if (!gate->isOpen()) {
        std::shared_ptr<SharedFlight<bool>> flight = gate->flight();
        co_await flight->wait();
    }
    co_return VideoDimensions{1080, 1920};
}

// A page left while its video is still being measured, before the upload
// starts, ends that send as it ends the running uploads: nothing goes up or
// out, and the row is failed for a resend.
TEST_F(ChatMediaSendTest, APageLeftBeforeTheUploadStartedSendsNothing) {
    // Closed from the start, so the video's measuring hangs at once. It is local to the test,
    // which therefore waits for the send to end before leaving.
    UploadGate probing;
    processor->videoProbe = [&probing](QString) { return heldProbe(&probing); };
    ChatMessageController& c = openDirect();
    auto sending = begin(c.media().sendMediaFile(
        PickedMedia::fromPath(file("late.mp4"), QStringLiteral("video/mp4"), MediaSource::gallery)));
    // The upload count cannot serve as the signal here, since no upload has begun; the entry's own
    // text shows that the send has reached its pending stage.
    ASSERT_TRUE(waitUntil(
        [&] { return entryOf(c, newestClientId(c)).value("time").toString() == QStringLiteral("上传中..."); }));
    const QString id = newestClientId(c);
    c.dispose();
    // No cancel token is tied to the probe, so the test must release it. The send then resumes on
    // a page that is already disposed and has to notice that by itself.
    probing.open();
    ASSERT_TRUE(waitUntil([&] { return *sending; }));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(c.media().runningUploads(), 0);
    ASSERT_TRUE(waitUntil([&] { return outboxRow(id).value("send_status").toInt() == 1; }));
    EXPECT_TRUE(serverCopy(id).isEmpty());
}

// A failed video whose upload never finished goes again as a video, with
// its measured size and its thumbnail, not as a file card.
TEST_F(ChatMediaSendTest, AResentVideoWhoseUploadNeverFinishedLeavesAsAVideo) {
    const QString path = file("clip.mp4", 777);
    const QString thumb = dir.filePath("clip_thumb.jpg");
    {
        // The inner scope closes the file, which flushes its bytes to disk before the resend reads
        // them.
        QFile t(thumb);
        t.open(QIODevice::WriteOnly);
        t.write("thumb-of-clip");
    }
    const QString id = QStringLiteral("00000000-0000-4000-8000-000000000001");
    // Status 1 makes this a failed row, as an earlier run would have left it, so the page shows it
    // as failed when it opens.
    PendingMessageOptions options;
    options.sendStatus = 1;
    options.senderId = QString::number(account.userId);
    // The content is in the local form: paths instead of addresses, and sizes such as 1080.0,
    // which must leave as the whole number 1080.
    runTask(db->outbox().savePendingMessage(
        id, conv,
        QStringLiteral("{\"url\":\"%1\",\"width\":1080.0,\"height\":1920.0,\"thumbnail\":\"%2\"}").arg(path, thumb), 3,
        QString(), options));
    ChatMessageController& c = openDirect();
    ASSERT_TRUE(entryOf(c, id).value("sendFailed").toBool());
    c.resendMessage(id);
    ASSERT_TRUE(waitUntil([&] { return !serverCopy(id).isEmpty(); }));
    EXPECT_EQ(calls.last().category, "videos");
    // These are the bytes of the stored thumbnail; a newly made one would read "frame".
    EXPECT_EQ(calls.last().thumbnail, QByteArray("thumb-of-clip"));
    EXPECT_EQ(serverCopy(id).value("contentType").toInt(), 3);
    EXPECT_EQ(serverCopy(id).value("content").toString(),
              QStringLiteral("{\"url\":\"https://oss.example/videos/clip.mp4\",\"width\":1080,\"height\":1920,"
                             "\"ext\":\"mp4\",\"thumbnailUrl\":\"https://oss.example/videos/t_clip.mp4\","
                             "\"mime\":\"video/mp4\"}"));

    // A local file that is gone: failed again at once, nothing uploaded.
    const QString lost = QStringLiteral("00000000-0000-4000-8000-000000000002");
    runTask(db->outbox().savePendingMessage(
        lost, conv, QStringLiteral("{\"url\":\"%1\"}").arg(dir.filePath("gone.png")), 1, QString(), options));
    // The row was saved after the first page had opened, so a new page is opened to read it.
    ChatMessageController& d = openDirect();
    // Counted after the video's upload, so only an upload started by the second resend could
    // change it.
    const int uploads = calls.size();
    d.resendMessage(lost);
    ASSERT_TRUE(waitUntil([&] { return entryOf(d, lost).value("sendFailed").toBool(); }));
    EXPECT_EQ(calls.size(), uploads);
}

// The sender on its own, behind a chat that only keeps its list: the
// chat's controller may be destroyed while an upload runs, and then the
// upload's end fails the outbox row and reaches for no chat.
class ListOnlyChat : public ChatSendContext {
public:
    explicit ListOnlyChat(QString conversationId) : conversationId_(std::move(conversationId)) {}
    // The answers about the chat are fixed to let every send through, so a failure in the test can
    // come only from the upload or the lost sender.
    bool isOpen() const override { return true; }
    std::optional<QString> targetConversationId() const override { return conversationId_; }
    QString senderUserId() const override { return QStringLiteral("1"); }
    bool canMessagePeer() override { return true; }
    void showToast(const QString& text, const QString&) override { toasts.append(text); }
    void addPendingEntry(ChatMessage entry) override { entries.append(std::move(entry)); }
    // Changes the entry with this id in place and tells whether there was one; the last flag has
    // no effect here.
    bool updateOutgoingEntry(const QString& id, const std::function<void(ChatMessage&)>& change, bool) override {
        for (ChatMessage& m : entries) {
            if (m.clientMessageId == id) {
                change(m);
                return true;
            }
        }
        return false;
    }
    // Changes nothing and reports so, since this chat supports updates by single id only.
    bool updateOutgoingEntries(const QStringList&, const std::function<bool(ChatMessage&)>&) override { return false; }
    void markFailed(ChatMessage& entry) const override { entry.sendFailed = true; }

    // Open to the test, which copies the list before the sender goes and compares it afterwards.
    ChatMessages entries;
    QStringList toasts;

private:
    QString conversationId_;
};

TEST_F(ChatMediaSendTest, ASenderDestroyedDuringItsUploadFailsOnlyTheOutboxRow) {
    ListOnlyChat chat(conv);
    auto sender =
        std::make_unique<ChatMediaSender>(chat, media.uploader, media.processor, media.files, transport, messages);
    gate.close();
    auto sending = begin(sender->sendFileAt(file("held.pdf", 10)));
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }));
    ASSERT_EQ(chat.entries.size(), 1);
    const QString id = chat.entries.first().clientMessageId;
    // The row must exist before the sender goes, because marking it failed is the effect under
    // test.
    ASSERT_TRUE(waitUntil([&] { return !outboxRow(id).isEmpty(); }));
    const ChatMessages before = chat.entries;
    // Makes the upload fail even if it is not cancelled, so either way it ends without a result to
    // send.
    failWith = QStringLiteral("network is unreachable");

    // Destroyed before the gate is opened, so the upload is still held at that moment and finishes
    // with its sender gone.
    sender.reset();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return *sending; }));
    ASSERT_TRUE(waitUntil([&] { return outboxRow(id).value("send_status").toInt() == 1; }));
    EXPECT_EQ(chat.entries, before);
    // The same failure text shows a toast when the page is alive; here the entry stays as it was
    // and nothing is shown.
    EXPECT_TRUE(chat.toasts.isEmpty());
    EXPECT_TRUE(serverCopy(id).isEmpty());
}

}  // namespace
}  // namespace qv::test
