#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "bucket_put_server.h"
#include "media_store.h"
#include "support/qstring_printer.h"
#include <QBuffer>
#include "sticker_library.h"

namespace qv {
namespace {

using test::Client;
using test::message;

class AppMediaSendTest : public test::AppTwoClientsTest {
protected:
    // The server's stored messages of demo1 from index from on.
    QList<QVariantMap> sentSince(qsizetype from) {
        QList<QVariantMap> out;
        const QVariantList all = server.realtime.storedMessages(d12);
        for (qsizetype i = from; i < all.size(); ++i) out.append(all.at(i).toMap());
        return out;
    }
    QString keyOf(const QString& url) { return url.section(QStringLiteral("/oss/primary/"), 1); }

    QTemporaryDir files;
};

// demo1 pastes a picture and a PDF copied in a file manager: the send-files
// dialog lists both, and after "发送" the picture leaves as a picture
// message and the PDF as a file message, in that order, both uploaded to the
// bucket first. demo2 sees both; its picture is decoded from the bytes that
// demo1's upload put into storage.
TEST_F(AppMediaSendTest, PastedPictureAndFileReachThePeer) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    const QString png = QDir(files.path()).filePath("a.png");
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString pdf = QDir(files.path()).filePath("b.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 quorvane test file\n");
    }
    QFile pngFile(png);
    ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = pngFile.readAll();

    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    const qsizetype before = server.realtime.storedMessages(d12).size();

    ASSERT_EQ(a.ask("clipboard files " + png + " " + pdf), "copied");
    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("key composerInput Ctrl+V"), "pressed");
    ASSERT_EQ(a.ask("wait sendFilesConfirm"), "found") << a.process.readAllStandardError().toStdString();
    EXPECT_EQ(a.value("prop sendFilesCount text"), QStringLiteral("2 个文件"));
    ASSERT_EQ(a.ask("click sendFilesConfirm"), "clicked");

    ASSERT_TRUE(test::waitUntil([&] { return sentSince(before).size() == 2; }, 20000));
    const QList<QVariantMap> sent = sentSince(before);
    ASSERT_EQ(sent[0].value("contentType").toInt(), 1);
    ASSERT_EQ(sent[1].value("contentType").toInt(), 4);
    const QString pictureContent = sent[0].value("content").toString();
    const QJsonObject pic = QJsonDocument::fromJson(pictureContent.toUtf8()).object();
    EXPECT_TRUE(pictureContent.startsWith("{\"url\":\"" + server.http.origin() + "/oss/primary/images/"))
        << pictureContent.toStdString();
    EXPECT_TRUE(pictureContent.contains(QStringLiteral("\"width\":64,\"height\":48,\"ext\":\"png\",\"thumbnailUrl\":")))
        << pictureContent.toStdString();
    EXPECT_TRUE(pictureContent.endsWith(QStringLiteral(",\"mime\":\"image/png\"}")));
    const auto* stored = server.http.media().object("primary", keyOf(pic.value("url").toString()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first, pngBytes);
    const QJsonObject file = QJsonDocument::fromJson(sent[1].value("content").toString().toUtf8()).object();
    EXPECT_EQ(file.value("name").toString(), QStringLiteral("b.pdf"));
    EXPECT_EQ(file.value("size").toInteger(), QFileInfo(pdf).size());
    // Three PUTs (picture, its thumbnail, the PDF), none with the account's token.
    ASSERT_EQ(server.http.bucketPuts().received().size(), 3);
    for (const auto& put : server.http.bucketPuts().received()) {
        EXPECT_TRUE(put.header("authorization").isEmpty());
        EXPECT_EQ(put.status, 200);
    }
    // demo1's own rows are confirmed.
    EXPECT_TRUE(test::waitUntil(
        [&] { return message(a, 0, "sendStatus") == u"sent" || message(a, 0, "sendStatus") == u"read"; }, 15000))
        << message(a, 0, "sendStatus").toStdString();
    EXPECT_EQ(message(a, 0, "content"), sent[1].value("content").toString());

    // demo2 opens the chat once its list has the news: clicked before, the
    // tile moves up under the pointer and the row clicked is another
    // conversation's (demo3's, whose newest is "收到了，谢谢").
    EXPECT_TRUE(test::waitUntil([&] { return test::listValue(b, d12, "preview").contains(u"b.pdf"); }, 15000))
        << test::listValue(b, d12, "preview").toStdString();
    test::openChat(b, d12);
    ASSERT_TRUE(test::waitUntil([&] { return message(b, 0, "content") == sent[1].value("content").toString(); }, 15000))
        << message(b, 0, "content").toStdString();
    EXPECT_EQ(message(b, 1, "content"), pictureContent);
    EXPECT_TRUE(b.waitForAnswer("prop remoteMediaPicture ready", "value true"));
    EXPECT_EQ(b.ask("grab " + artefacts + "/app_media_demo2_1200x800.png"), "grabbed");
}

// The page is left while its upload runs: the upload stops without a toast,
// the outbox row is failed, the message shows failed when the chat opens
// again, and its resend uploads the file again and sends it.
TEST_F(AppMediaSendTest, APageClosedDuringAnUploadLeavesAFailedMessageThatResends) {
    const QString pdf = QDir(files.path()).filePath("c.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'c'));
    }
    const QString home = QDir(home1.path()).canonicalPath();
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, d12);
    server::PutBehaviour hang;
    hang.hang = true;
    server.http.bucketPuts().setBehaviour("primary", hang);
    const qsizetype before = server.realtime.storedMessages(d12).size();

    ASSERT_EQ(a.ask("clipboard files " + pdf), "copied");
    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("key composerInput Ctrl+V"), "pressed");
    ASSERT_EQ(a.ask("wait sendFilesConfirm"), "found");
    ASSERT_EQ(a.ask("click sendFilesConfirm"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return server.http.bucketPuts().received().size() == 1; }, 15000));
    // The row is laid out in a frame after the model has it, which may come
    // after the upload began; the upload hangs, so the row must come to show
    // it sending.
    EXPECT_TRUE(test::waitUntil([&] { return message(a, 0, "sendStatus") == u"sending"; }, 5000))
        << message(a, 0, "sendStatus").toStdString();

    test::openChat(a, server::privateConversationId(server.demo1, server.demo3));
    const QByteArray status = "SELECT send_status, payload FROM pending_messages";
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return test::storedRows(home, status) == QList<QStringList>{{"1", ""}};
        },
        15000))
        << test::storedRows(home, status).value(0).join('|').toStdString();
    EXPECT_EQ(server.realtime.storedMessages(d12).size(), before);

    server.http.bucketPuts().clearBehaviours();
    test::openChat(a, d12);
    ASSERT_TRUE(test::waitUntil([&] { return message(a, 0, "sendStatus") == u"failed"; }, 15000))
        << message(a, 0, "sendStatus").toStdString();
    // Clicked once the failed mark has popped in (hidden until then).
    ASSERT_TRUE(a.waitForAnswer("clickrow messageList 0 left statusResendArea", "clicked"));
    ASSERT_TRUE(test::waitUntil([&] { return server.realtime.storedMessages(d12).size() == before + 1; }, 20000));
    const QVariantMap sent = server.realtime.storedMessages(d12).last().toMap();
    EXPECT_EQ(sent.value("contentType").toInt(), 4);
    const QJsonObject content = QJsonDocument::fromJson(sent.value("content").toString().toUtf8()).object();
    EXPECT_EQ(content.value("name").toString(), QStringLiteral("c.pdf"));
    EXPECT_EQ(content.value("size").toInteger(), 5000);
    EXPECT_EQ(server.http.bucketPuts().received().size(), 2);  // uploaded again
    EXPECT_TRUE(test::waitUntil(
        [&] { return message(a, 0, "sendStatus") == u"sent" || message(a, 0, "sendStatus") == u"read"; }, 15000));
}

// demo1 pastes one picture, opens it in the picture editor from the
// send-image dialog, picks the cyan pen and draws across its middle; the
// picture that leaves is the edited copy, and the bytes in storage, which
// demo2's chat decodes, carry the stroke where it was drawn.
TEST_F(AppMediaSendTest, APictureEditedFromTheSendImageDialogCarriesItsStroke) {
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QString png = QDir(files.path()).filePath("plain.png");
    ASSERT_TRUE(picture.save(png, "PNG"));

    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    const qsizetype before = server.realtime.storedMessages(d12).size();

    ASSERT_EQ(a.ask("clipboard files " + png), "copied");
    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("key composerInput Ctrl+V"), "pressed");
    ASSERT_EQ(a.ask("wait sendImageEditAction"), "found");
    ASSERT_EQ(a.ask("click sendImageEditAction"), "clicked");
    ASSERT_EQ(a.ask("wait imageEditorCanvas"), "found") << a.process.readAllStandardError().toStdString();
    EXPECT_EQ(a.value("prop imageEditorUndo enabled"), QStringLiteral("false"));
    ASSERT_EQ(a.ask("click imageEditorColor3"), "clicked");
    ASSERT_EQ(a.ask("drag imageEditorCanvas 0.2 0.5 0.8 0.5"), "dragged");
    EXPECT_EQ(a.value("prop imageEditorUndo enabled"), QStringLiteral("true"));
    ASSERT_EQ(a.ask("click imageEditorConfirm"), "clicked");
    // The editor is a popup, which the probe does not find by name: its
    // canvas goes once the edited copy is written and the page closed. A
    // click before that would land on the editor, not on the dialog.
    ASSERT_TRUE(a.waitForAnswer("find imageEditorCanvas", "missing"));
    ASSERT_EQ(a.ask("click sendImageConfirm"), "clicked");

    ASSERT_TRUE(test::waitUntil([&] { return sentSince(before).size() == 1; }, 20000));
    const QVariantMap sent = sentSince(before).first();
    ASSERT_EQ(sent.value("contentType").toInt(), 1);
    const QJsonObject content = QJsonDocument::fromJson(sent.value("content").toString().toUtf8()).object();
    EXPECT_EQ(content.value("width").toInt(), 200);
    EXPECT_EQ(content.value("ext").toString(), QStringLiteral("png"));
    const auto* stored = server.http.media().object("primary", keyOf(content.value("url").toString()));
    ASSERT_TRUE(stored);
    const QImage received = QImage::fromData(stored->first);
    ASSERT_EQ(received.size(), QSize(200, 100));
    // The stroke runs from x 40 to x 160 across the middle, in the cyan pen.
    const auto cyanIn = [&](int x) {
        for (int y = 0; y < received.height(); ++y) {
            if (QColor(received.pixel(x, y)) == QColor(0x18, 0xFF, 0xFF)) return true;
        }
        return false;
    };
    EXPECT_TRUE(cyanIn(60));
    EXPECT_TRUE(cyanIn(100));
    EXPECT_TRUE(cyanIn(150));
    EXPECT_FALSE(cyanIn(20));
    EXPECT_FALSE(cyanIn(185));
    EXPECT_EQ(QColor(received.pixel(100, 10)), QColor(Qt::white));
    // The source picture is untouched.
    EXPECT_EQ(QImage(png).pixel(100, 50), QColor(Qt::white).rgb());

    // demo2 opens the chat once the sticker has brought its tile to the top:
    // clicked before, the tile moves under the pointer and the row clicked
    // is another conversation's.
    EXPECT_TRUE(test::waitUntil([&] { return test::rowOf(b, d12) == 0; }, 15000));
    test::openChat(b, d12);
    ASSERT_TRUE(test::waitUntil([&] { return message(b, 0, "content") == sent.value("content").toString(); }, 15000))
        << message(b, 0, "content").toStdString();
    EXPECT_TRUE(b.waitForAnswer("prop remoteMediaPicture ready", "value true"));
}

// demo1 pastes a video file: it leaves as a video whose thumbnail is the
// clip's first frame, taken by the media engine, and whose size is the
// clip's own, not the fallback.
TEST_F(AppMediaSendTest, APastedVideoLeavesWithItsFirstFrameAsThumbnail) {
    // Bright above, dark below, 96 x 64: a raw clip the engine reads without a codec.
    QByteArray clip("YUV4MPEG2 W96 H64 F25:1 Ip A1:1 C420jpeg\n");
    for (int i = 0; i < 10; ++i) {
        clip += "FRAME\n";
        clip += QByteArray(96 * 32, char(235)) + QByteArray(96 * 32, char(16));
        clip += QByteArray(48 * 32 * 2, char(128));
    }
    const QString video = QDir(files.path()).filePath("clip.mp4");
    {
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(clip);
    }
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    test::openChat(a, d12);
    const qsizetype before = server.realtime.storedMessages(d12).size();

    ASSERT_EQ(a.ask("clipboard files " + video), "copied");
    ASSERT_EQ(a.ask("click composerInput"), "clicked");
    ASSERT_EQ(a.ask("key composerInput Ctrl+V"), "pressed");
    ASSERT_EQ(a.ask("wait sendFilesConfirm"), "found");
    ASSERT_EQ(a.ask("click sendFilesConfirm"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return sentSince(before).size() == 1; }, 30000));
    const QVariantMap sent = sentSince(before).first();
    ASSERT_EQ(sent.value("contentType").toInt(), 3);
    const QJsonObject content = QJsonDocument::fromJson(sent.value("content").toString().toUtf8()).object();
    EXPECT_EQ(content.value("width").toInt(), 96);
    EXPECT_EQ(content.value("height").toInt(), 64);
    const auto* thumb = server.http.media().object("primary", keyOf(content.value("thumbnailUrl").toString()));
    ASSERT_TRUE(thumb) << sent.value("content").toString().toStdString();
    const QImage frame = QImage::fromData(thumb->first, "JPEG");
    ASSERT_EQ(frame.size(), QSize(96, 64));
    EXPECT_GT(qGray(frame.pixel(48, 10)), 200);
    EXPECT_LT(qGray(frame.pixel(48, 54)), 40);
    const auto* stored = server.http.media().object("primary", keyOf(content.value("url").toString()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first, clip);
}

// Right-clicks the row and picks the menu's entry of that label.
void appMediaPickMenu(Client& c, int row, const QString& label) {
    ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList %1 right").arg(row)), QStringLiteral("clicked"));
    ASSERT_TRUE(c.waitFor(QStringLiteral("bubbleMenuItem0")));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop messageContextMenu settled"), QStringLiteral("value true")));
    int at = -1;
    for (int i = 0; i < 12 && at < 0; ++i) {
        if (c.value(QStringLiteral("prop bubbleMenuItem%1 label").arg(i)) == label) at = i;
    }
    ASSERT_GE(at, 0) << label.toStdString();
    ASSERT_EQ(c.ask(QStringLiteral("click bubbleMenuItem%1").arg(at)), QStringLiteral("clicked"));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("find messageContextMenu"), QStringLiteral("missing")));
}

// demo1's sticker library on the server reaches the panel's favourites
// page when it opens; a tap sends the sticker, and demo2's chat shows its
// picture. A picture demo2 sent goes into demo1's library from the message
// menu ("收藏表情"), on the server and in demo1's store, and the panel lists
// it next time.
TEST_F(AppMediaSendTest, AStickerFromTheLibraryReachesThePeerAndAPictureJoinsTheLibrary) {
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 60));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    server.http.media().putObject("primary", "stickers/smile.png", png, "image/png");
    server.http.media().putObject("primary", "chat/cat.png", png, "image/png");
    const QString stickerUrl = server.http.origin() + "/oss/primary/stickers/smile.png";
    const QString catUrl = server.http.origin() + "/oss/primary/chat/cat.png";
    server.http.stickers().add(server.demo1, stickerUrl);

    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    const qsizetype before = server.realtime.storedMessages(d12).size();

    ASSERT_EQ(a.ask("click toolEmoji"), "clicked");
    ASSERT_EQ(a.ask("wait stickerPanel"), "found");
    ASSERT_EQ(a.ask("click stickerTab1"), "clicked");
    ASSERT_TRUE(a.waitForAnswer("prop stickerGrid count", "value 2", 15000));
    ASSERT_EQ(a.ask("wait stickerCell1"), "found");
    ASSERT_EQ(a.ask("click stickerCell1"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return sentSince(before).size() == 1; }, 15000));
    const QVariantMap sent = sentSince(before).first();
    EXPECT_EQ(sent.value("contentType").toInt(), 8);
    EXPECT_EQ(QJsonDocument::fromJson(sent.value("content").toString().toUtf8()).object(),
              (QJsonObject{{"url", stickerUrl}}));

    // demo2 opens the chat once the sticker has brought its tile to the top:
    // clicked before, the tile moves under the pointer and the row clicked
    // is another conversation's.
    EXPECT_TRUE(test::waitUntil([&] { return test::rowOf(b, d12) == 0; }, 15000));
    test::openChat(b, d12);
    ASSERT_TRUE(test::waitUntil([&] { return message(b, 0, "content") == sent.value("content").toString(); }, 15000))
        << message(b, 0, "content").toStdString() << " | " << message(b, 1, "content").toStdString() << " | "
        << sent.value("content").toString().toStdString();
    EXPECT_EQ(message(b, 0, "isMe"), "false");
    EXPECT_TRUE(b.waitForAnswer("prop stickerBubble ready", "value true", 15000));

    // demo2's picture, kept by demo1 from the menu.
    const QString catContent = QStringLiteral("{\"url\":\"%1\",\"width\":80,\"height\":80}").arg(catUrl);
    const QVariantMap cat = server.say(d12, server.demo2, catContent, {{"contentType", 1}});
    ASSERT_TRUE(test::waitUntil([&] { return message(a, 0, "messageId") == cat.value("id").toString(); }, 15000));
    ASSERT_EQ(a.ask("click toolEmoji"), "clicked");  // the panel closes
    appMediaPickMenu(a, 0, QStringLiteral("收藏表情"));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(test::toastSays(a, QStringLiteral("已添加至收藏表情")));
    EXPECT_EQ(server.http.stickers().count(server.demo1), 2);
    const QString home = QDir(home1.path()).canonicalPath();
    const QByteArray kept = "SELECT original_url FROM stickers ORDER BY sort_order DESC";
    ASSERT_TRUE(test::waitUntil([&] { return test::storedRows(home, kept).size() == 2; }, 15000));
    EXPECT_EQ(test::storedRows(home, kept), (QList<QStringList>{{catUrl}, {stickerUrl}}));
    ASSERT_EQ(a.ask("click toolEmoji"), "clicked");
    ASSERT_EQ(a.ask("wait stickerPanel"), "found");
    ASSERT_EQ(a.ask("click stickerTab1"), "clicked");
    EXPECT_TRUE(a.waitForAnswer("prop stickerGrid count", "value 3", 15000));
}

// demo1 holds the talk button: the recorder records (a test tone in place
// of a microphone), the release sends a voice message of the whole seconds
// held, uploaded to the bucket first; demo2's chat shows the voice bubble
// and plays it from the uploaded file through to its end.
TEST_F(AppMediaSendTest, AHeldVoiceMessageReachesThePeerAndPlays) {
    // The test devices of the real-time engine: a tone for the recorder,
    // a silent output for the player.
    qputenv("QUORVANE_RTC_SOURCES", "test");
    one = logIn(home1, QStringLiteral("demo1"));
    two = logIn(home2, QStringLiteral("demo2"));
    qunsetenv("QUORVANE_RTC_SOURCES");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    Client& b = *two;
    test::openChat(a, d12);
    const qsizetype before = server.realtime.storedMessages(d12).size();

    ASSERT_EQ(a.ask("press voiceRecordButton"), "pressed");
    ASSERT_TRUE(a.waitForAnswer("prop voiceRecordButton recording", "value true", 15000))
        << a.process.readAllStandardError().toStdString();
    ASSERT_TRUE(a.waitForAnswer("prop voiceRecordButton seconds", "value 2", 15000));
    EXPECT_EQ(a.value("prop voiceRecordLabel text"), QStringLiteral("松开 发送 2\""));
    ASSERT_EQ(a.ask("release voiceRecordButton"), "released");
    ASSERT_TRUE(test::waitUntil([&] { return sentSince(before).size() == 1; }, 20000));
    EXPECT_EQ(a.value("prop voiceRecordButton recording"), "false");

    const QVariantMap sent = sentSince(before).first();
    EXPECT_EQ(sent.value("contentType").toInt(), 2);
    const QJsonObject voice = QJsonDocument::fromJson(sent.value("content").toString().toUtf8()).object();
    EXPECT_EQ(voice.keys(), (QStringList{"duration", "url"}));
    EXPECT_EQ(voice.value("duration").toInt(), 2);
    const QString url = voice.value("url").toString();
    EXPECT_TRUE(url.startsWith(server.http.origin() + "/oss/primary/")) << url.toStdString();
    const auto* stored = server.http.media().object("primary", keyOf(url));
    ASSERT_TRUE(stored);
    EXPECT_GT(stored->first.size(), 1000);  // two seconds of AAC in an MP4 box
    EXPECT_EQ(stored->first.mid(4, 4), QByteArray("ftyp"));

    // demo2 opens the chat once the sticker has brought its tile to the top:
    // clicked before, the tile moves under the pointer and the row clicked
    // is another conversation's.
    EXPECT_TRUE(test::waitUntil([&] { return test::rowOf(b, d12) == 0; }, 15000));
    test::openChat(b, d12);
    ASSERT_TRUE(test::waitUntil([&] { return message(b, 0, "content") == sent.value("content").toString(); }, 15000));
    EXPECT_EQ(message(b, 0, "isMe"), "false");
    ASSERT_EQ(b.ask("wait voiceBubbleTap"), "found");
    EXPECT_EQ(b.value("prop voiceDuration text"), QStringLiteral("0:02"));
    ASSERT_EQ(b.ask("clickrow messageList 0 left voicePlayButton"), "clicked");
    // Playing, then played through to its end.
    EXPECT_TRUE(b.waitForAnswer("prop voicePlayButton icon", "value pause", 15000))
        << b.value("prop voicePlayButton icon").toStdString();
    EXPECT_TRUE(b.waitForAnswer("prop voicePlayButton icon", "value play", 15000));
}

}  // namespace
}  // namespace qv
