/*
 * Tests how a chat page sends files and pictures, how the viewer's gallery is built, and how the
 * send-files dialog keeps its list. The page tests share one fixture whose uploader, media
 * processor and local folder are fakes, while messages go to the fixture's server and are read
 * back there. A typical test writes files to a temporary folder, hands them to an opened page,
 * answers the dialog or review, then compares the uploaded paths with the stored content types.
 * The gallery and dialog tests need neither server nor page and call their classes directly.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "chat_controller_fixture.h"
#include "core/net/net_fixture.h"
#include "im/content/chat_media.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/composer/send_files_dialog_state.h"
#include "ui/kit/app_toast.h"
#include "ui/messages/message_row.h"
#include "media/video_playback.h"
#include "support/fake_local_media_files.h"
#include "support/fake_media_processor.h"
#include "support/fake_media_uploader.h"
#include "support/fake_page_services.h"

namespace qv::test {
namespace {

using ui::ChatPageState;
using ui::SendFilesDialogState;

// Pages whose uploads succeed at once; what leaves is read on the server.
class ChatPageMediaTest : public ChatControllerFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because the transport, messages and conversations copied
        // below belong to it.
        ChatControllerFixture::SetUp();
        services.transport = transport;
        services.messages = messages;
        services.conversations = conversations();
        auto uploader = std::make_shared<FakeMediaUploader>();
        // Records the path before answering, so uploaded holds the order in which uploads began.
        // The url is built from the category and the last path segment: a path ending in /b.pdf
        // gives an address ending in the category, then /b.pdf.
        uploader->answer = [this](UploadCancelTokenPtr, QString category, QString path, UploadProgressFn,
                                  std::optional<QByteArray>) -> QCoro::Task<MediaUploadResult> {
            uploaded.append(path);
            MediaUploadResult r;
            r.success = true;
            r.url = "https://oss.example/" + category + "/" + path.section('/', -1);
            co_return r;
        };
        auto processor = std::make_shared<FakeMediaProcessor>();
        // Answers 64 by 48 without opening the file, which is why a one-byte file named .png can
        // pass as a picture in these tests.
        processor->processing = [](QString) -> QCoro::Task<ProcessedImage> { co_return ProcessedImage{64, 48, {}}; };
        auto files = std::make_shared<FakeLocalMediaFiles>();
        files->folder = dir.path();
        services.uploads = uploader;
        services.mediaProcessing = processor;
        services.localMedia = files;
    }
    // Pages go first, while services and the store still exist. The draft read is then one more
    // trip through the store's queue, which lets the work of closed pages end before the base
    // takes the store down.
    void TearDown() override {
        pages.clear();
        runTask(db->conversations().getDraft(conv));
        ChatControllerFixture::TearDown();
    }
    ChatPageState& openedPage() {
        // The pages are held by pointer, so references returned earlier stay valid when the vector
        // grows. The newest page is always last, which the review test relies on to destroy it.
        pages.push_back(std::make_unique<ChatPageState>(&services));
        ChatPageState& p = *pages.back();
        p.setConversation(direct());
        // The spy is attached before open() so that the signal is counted even if it comes during
        // the call.
        QSignalSpy opened(&p, &ChatPageState::opened);
        p.open();
        EXPECT_TRUE(waitUntil([&] { return opened.count() == 1; }));
        return p;
    }
    // Writes a file into the temporary folder and returns its full path. The QFile closes when it
    // leaves scope, so the bytes are on disk before a caller uses the path; a second call with the
    // same name replaces the content.
    QString file(const QString& name, const QByteArray& bytes = "x") {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Encodes a small blue picture in memory, giving bytes with a genuine header of the named
    // format, unlike the one-byte files from file().
    static QByteArray encoded(const char* format) {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    // Reads the server's stored messages, so a type appears here only once its message has
    // arrived. Sending runs on after confirm(), so callers wait for the size to change.
    QList<int> sentTypes() {
        QList<int> out;
        for (const QVariant& v : realtime->storedMessages(conv)) out.append(v.toMap().value("contentType").toInt());
        return out;
    }

    QTemporaryDir dir;
    QStringList uploaded;
    ui::PageServices services;
    // Declared last and so destroyed first: the pages hold the address of services, and the
    // uploader in services writes to uploaded.
    std::vector<std::unique_ptr<ChatPageState>> pages;
};

TEST_F(ChatPageMediaTest, FilesConfirmedTogetherLeaveOneAfterAnotherInTheirOrder) {
    ChatPageState& p = openedPage();
    const QString png = file("a.png");
    const QString pdf = file("b.pdf");
    p.sendDroppedFiles({png, pdf});
    SendFilesDialogState* dialog = p.sendFilesDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->countText(), QStringLiteral("2 个文件"));
    EXPECT_EQ(dialog->rows().at(1).toMap().value("name").toString(), "b.pdf");
    EXPECT_EQ(dialog->rows().at(1).toMap().value("icon").toString(), "pdf");
    dialog->confirm();
    // The dialog is gone as soon as confirm() returns, so the pointer taken above must not be used
    // after it.
    EXPECT_FALSE(p.sendFilesDialog());
    ASSERT_TRUE(waitUntil([&] { return sentTypes().size() == 2; }));
    // The picture is stored as type 1 and the PDF as type 4, in the order they were dropped; the
    // upload list below must show the same order.
    EXPECT_EQ(sentTypes(), (QList<int>{1, 4}));
    EXPECT_EQ(uploaded, (QStringList{png, pdf}));
}

TEST_F(ChatPageMediaTest, OnePictureAsksTheSendImageDialogAndHeicIsRefusedAfterTheFilesDialog) {
    ChatPageState& p = openedPage();
    const QString png = file("one.png");
    p.sendDroppedFiles({png});
    EXPECT_FALSE(p.sendFilesDialog());
    // A lone picture sets sendImagePath instead of opening the files dialog, and nothing is
    // uploaded until it is confirmed.
    EXPECT_EQ(p.sendImagePath(), png);
    p.cancelSendImage();
    EXPECT_TRUE(p.sendImagePath().isEmpty());
    EXPECT_TRUE(uploaded.isEmpty());

    const QString heicRefusal = QStringLiteral("Linux 桌面暂不支持直接粘贴 HEIC/HEIF，请先转成 JPG/PNG");
    // The toast is one object for the whole process, so the overlay flag set here is put back once
    // the message has been checked.
    ui::AppToast::instance().setOverlayAvailable(true);
    // The upper-case extension must be recognised too. The file gets as far as the files dialog,
    // and the refusal comes only after confirm(), before any upload.
    p.sendDroppedFiles({file("photo.HEIC")});
    ASSERT_TRUE(p.sendFilesDialog());
    p.sendFilesDialog()->confirm();
    ASSERT_TRUE(waitUntil([&] { return ui::AppToast::instance().message() == heicRefusal; }));
    EXPECT_TRUE(uploaded.isEmpty());
    ui::AppToast::instance().setOverlayAvailable(false);

    // Removing the last row closes the dialog: nothing is sent.
    p.sendDroppedFiles({file("c.zip")});
    ASSERT_TRUE(p.sendFilesDialog());
    p.sendFilesDialog()->removeFileAt(0);
    EXPECT_FALSE(p.sendFilesDialog());
}

// Pasted picture bytes are named by what they are: PNG bytes are never a
// ".bmp" file, and go out with the type of their real format.
TEST_F(ChatPageMediaTest, PastedPictureBytesKeepTheirRealFormat) {
    EXPECT_EQ(ui::pastedImageExtension(encoded("PNG")), "png");
    EXPECT_EQ(ui::pastedImageExtension(encoded("JPEG")), "jpg");
    EXPECT_EQ(ui::pastedImageExtension(encoded("BMP")), "bmp");
    // Bytes that are no picture give an empty extension rather than a default one.
    EXPECT_EQ(ui::pastedImageExtension("not a picture"), "");

    ChatPageState& p = openedPage();
    p.sendPastedImageBytes(encoded("PNG"));
    ASSERT_TRUE(p.sendImagePath().endsWith(".png")) << p.sendImagePath().toStdString();
    EXPECT_TRUE(QFileInfo(p.sendImagePath()).fileName().startsWith("paste_"));
    p.confirmSendImage();
    ASSERT_TRUE(waitUntil([&] { return sentTypes().size() == 1; }));
    const QVariantMap sent = realtime->storedMessages(conv).last().toMap();
    // The content is compared as JSON text, so these checks depend on its compact form, with no
    // space after the colon.
    EXPECT_TRUE(sent.value("content").toString().contains("\"ext\":\"png\""));
    EXPECT_TRUE(sent.value("content").toString().contains("\"mime\":\"image/png\""));

    // The earlier paste was confirmed, so an empty path here means the garbage bytes opened no new
    // send-image question.
    p.sendPastedImageBytes("garbage");
    EXPECT_TRUE(p.sendImagePath().isEmpty());
}

// Picked pictures are looked at before they leave (the preview for
// several, the editor for one) and go in the picked order, an edited copy
// in place of its picture; leaving the review sends nothing; a video goes
// alone and at once.
TEST_F(ChatPageMediaTest, PickedPicturesAreReviewedFirstAndAVideoGoesAloneAtOnce) {
    ChatPageState& p = openedPage();
    QSignalSpy review(&p, &ChatPageState::picturesReviewRequested);
    QStringList next;
    auto pickers = std::make_shared<test::FakePickers>();
    // The picker reads next by reference, so a case only has to assign it; at most limit paths are
    // returned. As next is a local, the picker may be asked only while this test runs.
    pickers->media = [&next](int limit, QString) -> QCoro::Task<QStringList> { co_return next.mid(0, limit); };
    // Set after the page was opened: the page was given the address of services, so it finds the
    // pickers when the media button asks for them.
    services.pickers = pickers;
    struct Case {
        QStringList picked;
        QStringList answered;  // the review's answer
        // Also gives the number of new messages expected on the server, one for each upload.
        QStringList wantUploaded;
    };
    const QString p1 = file("p1.png");
    const QString p2 = file("p2.jpg");
    const QString p3 = file("p3.png");
    const QString edited = file("chat_edit_7.jpg", "edited");
    const QList<Case> cases{
        {{p1, p2, p3}, {p1, edited, p3}, {p1, edited, p3}},
        {{p1, p2}, {}, {}},  // back from the preview
        {{p1}, {}, {}},      // back from the editor
        {{p2}, {p2}, {p2}},  // confirmed without drawing: the picked file
        {{p3}, {edited}, {edited}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.join(' ').toStdString());
        uploaded.clear();
        review.clear();
        // The server keeps the messages of earlier cases, so only growth is compared: the first
        // case adds three, the two abandoned reviews add none, and the last two add one each.
        const qsizetype sentBefore = sentTypes().size();
        next = c.picked;
        // Started without waiting for its end, because the task stays suspended until
        // picturesReviewed() is called below; running it to the end here would block on an answer
        // that only this test gives.
        auto pending = test::start(p.pickAndSendMedia());
        ASSERT_TRUE(waitUntil([&] { return review.count() == 1; }));
        EXPECT_EQ(review.first().first().toStringList(), c.picked);
        EXPECT_TRUE(uploaded.isEmpty());
        p.picturesReviewed(c.answered);
        // The uploads belong to the task, so their list is compared after it is done. The messages
        // may reach the server later and are waited for separately.
        ASSERT_TRUE(waitUntil([&] { return pending->done; }));
        EXPECT_EQ(uploaded, c.wantUploaded);
        EXPECT_TRUE(waitUntil([&] { return sentTypes().size() == sentBefore + c.wantUploaded.size(); }));
    }

    ui::AppToast::instance().setOverlayAvailable(true);
    uploaded.clear();
    review.clear();
    next = {file("p4.png"), file("v.mp4"), file("w.mov")};
    // With a video among the picks there is no review to answer, so the task can be run straight
    // to its end. Of p4.png, v.mp4 and w.mov only v.mp4, next[1], is uploaded.
    runTask(p.pickAndSendMedia());
    EXPECT_EQ(ui::AppToast::instance().message(), QStringLiteral("视频只能单独发送，已发送第一个视频"));
    ui::AppToast::instance().setOverlayAvailable(false);
    EXPECT_EQ(review.count(), 0);
    EXPECT_EQ(uploaded, QStringList{next[1]});
    ASSERT_TRUE(waitUntil([&] { return sentTypes().last() == 3; }));

    // A page that goes away during the review ends the media button's wait.
    ChatPageState& gone = openedPage();
    QSignalSpy goneReview(&gone, &ChatPageState::picturesReviewRequested);
    next = {p1};
    auto pending = test::start(gone.pickAndSendMedia());
    ASSERT_TRUE(waitUntil([&] { return goneReview.count() == 1; }));
    // Destroys the page just opened, the last in the vector, so gone must not be used from here
    // on. The task has to end within the destruction itself, since done is checked without
    // waiting.
    pages.pop_back();
    EXPECT_TRUE(pending->done);
}

// The viewer's gallery is read from the content the rows already decoded
// where a row is kept, and from the message's own content otherwise: both
// give the same items, with every address the rows may not show left out.
TEST(ChatPageGalleryTest, ItemsFromTheRowsEqualItemsFromTheContent) {
    // Builds a message map with defaults, then lets extra overwrite them: ownPending turns isMe to
    // true and replaces seqId 10 with PENDING_SEQ_ID.
    const auto message = [](const QString& id, int type, const QString& content, QVariantMap extra = {}) {
        QVariantMap m{{"id", id}, {"seqId", 10}, {"contentType", type}, {"content", content}, {"isMe", false}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) m.insert(it.key(), it.value());
        return QVariant(m);
    };
    const QVariantMap ownPending{{"isMe", true}, {"seqId", PENDING_SEQ_ID}};
    // Newest first, as the controller holds them.
    const QVariantList messages{
        message("web", 1,
                R"({"url":"https://cdn.example/a.jpg","thumbnailUrl":"https://cdn.example/a_t.jpg","ext":"jpg"})"),
        message("video", 3,
                R"({"url":"https://cdn.example/v.mp4","thumbnail":"https://cdn.example/v.jpg","mime":"video/mp4"})"),
        message("own-local", 1, R"({"url":"/home/me/p.png","thumbnailUrl":"/home/me/p_t.png"})", ownPending),
        message("other-local", 1, R"({"url":"file:///etc/passwd"})"),
        message(
            "local-thumb", 1,
            R"({"url":"https://cdn.example/b.jpg","thumbnailUrl":"/tmp/x.png","thumbnail":"https://cdn.example/b_t.jpg"})"),
        message(
            "enciphered", 1,
            R"({"url":"https://cdn.example/c.bin","encrypted":{"cipherUrl":"https://cdn.example/c.bin","ext":"png","key":"k"}})"),
        message("number-ext", 1, R"({"url":"https://cdn.example/d","ext":7})"),
        message("recalled", 1, R"({"url":"https://cdn.example/e.jpg"})", {{"isRecalled", true}}),
        message("broken", 1, "{not json"),
        message("text", 0, "hello https://cdn.example/f.jpg"),
    };
    // Holds the decoded content by message id, as the rows would. It is not changed after this
    // loop, so the pointers handed to galleryMediaOf stay valid.
    QHash<QString, MessageContentView> views;
    NoMeetingStates meetings;
    for (const QVariant& m : messages) {
        views.insert(m.toMap().value("id").toString(), ui::buildMessageContentView(m.toMap(), false, meetings));
    }
    for (const char* id : {"web", "video", "own-local", "other-local", "local-thumb", "enciphered"}) {
        EXPECT_TRUE(views.value(id).hasMedia) << id;  // the rows' path is the one taken
    }
    const auto fromRows = ChatPageState::galleryMediaOf(
        messages, [&](const QString& id, const QVariantMap&) -> const MessageContentView* {
            const auto it = views.constFind(id);
            // Null tells the caller that no decoded row is kept for this message.
            return it == views.cend() ? nullptr : &*it;
        });
    const auto fromContent = ChatPageState::galleryMediaOf(messages);

    QStringList ids;
    for (const GalleryMediaItem& item : fromContent) ids << item.messageId;
    // The gallery runs oldest first, the reverse of the list above. Left out are the other
    // person's file address, the recalled message, the content that is not JSON, and the plain
    // text, even though it contains a picture link.
    EXPECT_EQ(ids, (QStringList{"number-ext", "enciphered", "local-thumb", "own-local", "video", "web"}));
    ASSERT_EQ(fromRows.size(), fromContent.size());
    for (qsizetype i = 0; i < fromRows.size(); ++i) {
        EXPECT_EQ(fromRows[i].toMap(), fromContent[i].toMap()) << fromContent[i].messageId.toStdString();
    }
    const auto item = [&](const QString& id) {
        for (const GalleryMediaItem& it : fromContent) {
            if (it.messageId == id) return it;
        }
        return GalleryMediaItem{};
    };
    // The other person's thumbnailUrl is a local path and is passed over, so the web address under
    // thumbnail is taken instead.
    EXPECT_EQ(item("local-thumb").thumbnailUrl, "https://cdn.example/b_t.jpg");
    EXPECT_TRUE(item("own-local").ownUnconfirmed);
    // Local paths are kept here because the message is one's own and still pending.
    EXPECT_EQ(item("own-local").thumbnailUrl, "/home/me/p_t.png");
    EXPECT_FALSE(item("web").ownUnconfirmed);
    EXPECT_TRUE(item("video").isVideo);
    EXPECT_EQ(item("video").thumbnailUrl, "https://cdn.example/v.jpg");
    // The extension comes from the encrypted block, not from the .bin ending of the address.
    EXPECT_EQ(item("enciphered").ext, "png");
    // A numeric ext is turned into text instead of being dropped.
    EXPECT_EQ(item("number-ext").ext, "7");
}

TEST(SendFilesDialogStateTest, AddedFilesAreListedAgainEvenWhenAlreadyThere) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt");
    QFile f(a);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(2048, 'a'));
    // Closing flushes the 2048 bytes to disk before the dialog state reads the size: 2048 / 1024
    // is shown as 2.0 KB.
    f.close();
    SendFilesDialogState state({a}, []() -> QCoro::Task<QStringList> { co_return QStringList{QString(), QString()}; });
    QSignalSpy finished(&state, &SendFilesDialogState::finished);
    EXPECT_EQ(state.rows().first().toMap().value("sizeText").toString(), "2.0 KB");
    state.addFiles();  // only empty paths: nothing changes
    // Lets queued events run, so that an answer from the picker would have been taken in before
    // the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.pendingFiles().size(), 1);
    SendFilesDialogState again({a}, [a]() -> QCoro::Task<QStringList> { co_return QStringList{a}; });
    QSignalSpy done(&again, &SendFilesDialogState::finished);
    again.addFiles();
    ASSERT_TRUE(waitUntil([&] { return again.pendingFiles().size() == 2; }));
    EXPECT_EQ(again.countText(), QStringLiteral("2 个文件"));
    again.confirm();
    ASSERT_EQ(done.count(), 1);
    // Duplicates survive to the end: the path given at construction and the same path picked again
    // are both handed over, so the file would be sent twice.
    EXPECT_EQ(done.first().first().toStringList(), (QStringList{a, a}));
    // The cases cover an upper-case ending, a double ending, and the two related picture formats
    // that differ: heic gets the photo icon, heif the document one.
    const QList<QPair<QString, QString>> icons{{"x.PDF", "pdf"},    {"x.tar.gz", "archive"}, {"x.heif", "document"},
                                               {"x.heic", "photo"}, {"x.csv", "table"},      {"x.pptx", "slides"}};
    for (const auto& [name, icon] : icons) EXPECT_EQ(SendFilesDialogState::iconFor(name), icon) << name.toStdString();
}

}  // namespace
}  // namespace qv::test
