#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <iostream>

#include "app_fixture.h"
#include "media_store.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::message;

// A raw clip the player reads without any codec: 16 frames of grey.
QByteArray greyClip() {
    QByteArray clip("YUV4MPEG2 W64 H48 F8:1 Ip A1:1 C420jpeg\n");
    for (int i = 0; i < 16; ++i) {
        clip += "FRAME\n";
        clip += QByteArray(64 * 48, char(128)) + QByteArray(32 * 24 * 2, char(128));
    }
    return clip;
}

// One red pixel.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");

// A one-page PDF, its cross-reference table pointing at each object.
QByteArray onePagePdf() {
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
    };
    QByteArray pdf("%PDF-1.4\n");
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QStringList filesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

// What demo2 sends demo1, opened from demo1's chat the way a user does: a
// picture (viewed and saved), a video (played), a file (downloaded, then
// opened through the platform).
class AppReceivedMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        d12 = server::privateConversationId(server.demo1, server.demo2);
        ASSERT_TRUE(dir.isValid());
        home = QDir(dir.path()).canonicalPath();
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
        QDir().mkpath(artefacts);
        server.http.media().putObject("primary", "chat/pic.png", kPng, "image/png");
        server.http.media().putObject("primary", "chat/clip.y4m", greyClip(), "video/x-raw");
        server.http.media().putObject("primary", "chat/notes.txt", "meeting notes", "text/plain");
        server.http.media().putObject("primary", "chat/report.pdf", onePagePdf(), "application/pdf");
    }
    void TearDown() override {
        if (client && HasFailure()) {
            client->console += QString::fromUtf8(client->process.readAllStandardError());
            std::cerr << client->console.right(4000).toStdString() << std::endl;
        }
        if (client && client->process.state() == QProcess::Running) {
            EXPECT_TRUE(client->quit());
        }
    }
    QString objectUrl(const QString& key) const { return server.http.origin() + "/oss/primary/" + key; }
    void newest(const QVariantMap& sent) {
        ASSERT_TRUE(
            test::waitUntil([&] { return message(*client, 0, "messageId") == sent.value("id").toString(); }, 15000));
    }
    // The page's route has finished coming in (a click during the
    // transition lands beside the moving item).
    void settled(const QString& objectName) {
        ASSERT_EQ(client->ask("wait " + objectName), QStringLiteral("found"));
        ASSERT_TRUE(client->waitForAnswer(QStringLiteral("prop appNavigator busy"), QStringLiteral("value false")));
    }
    void back(const QString& button) {
        ASSERT_EQ(client->ask("click " + button), QStringLiteral("clicked"));
        settled(QStringLiteral("messageList"));
    }

    QTemporaryDir dir;
    QString home;
    test::DemoServer server;
    QString d12;
    QString artefacts;
    std::unique_ptr<Client> client;
};

TEST_F(AppReceivedMediaTest, APictureAVideoAndAFileOpenFromTheChat) {
    client = test::logIn(home, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    test::openChat(c, d12);

    // A picture and a video: the viewer pages through both, the video plays
    // in place, the picture is saved into Downloads.
    const QString picture = QStringLiteral("{\"url\":\"%1\",\"width\":1,\"height\":1}").arg(objectUrl("chat/pic.png"));
    newest(server.say(d12, server.demo2, picture, {{"contentType", 1}}));
    const QString video = QStringLiteral("{\"url\":\"%1\",\"width\":64,\"height\":48}").arg(objectUrl("chat/clip.y4m"));
    newest(server.say(d12, server.demo2, video, {{"contentType", 3}}));
    ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left videoBubble")), QStringLiteral("clicked"));
    settled(QStringLiteral("viewerPager"));
    EXPECT_EQ(c.value(QStringLiteral("prop viewerCounter text")), QStringLiteral("2 / 2"));
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop viewerPlayback1 ready"), QStringLiteral("value true"), 15000))
        << c.ask(QStringLiteral("prop viewerPlayback1 failed")).toStdString();
    c.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/received-viewer-video.png"));
    EXPECT_EQ(c.ask(QStringLiteral("find viewerScan")), QStringLiteral("missing"));  // not for a video

    ASSERT_EQ(c.ask(QStringLiteral("key viewerPager Left")), QStringLiteral("pressed"));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop viewerCounter text"), QStringLiteral("value 1 / 2")));
    // Only the page in view keeps a player.
    EXPECT_TRUE(test::waitUntil([&] {
        const QString ready = c.ask(QStringLiteral("prop viewerPlayback1 ready"));
        return ready == u"value false" || ready == u"missing";
    }));
    ASSERT_EQ(c.ask(QStringLiteral("wait viewerScan")), QStringLiteral("found"));
    ASSERT_EQ(c.ask(QStringLiteral("click viewerSave")), QStringLiteral("clicked"));
    const QString downloads = home + QStringLiteral("/Downloads");
    ASSERT_TRUE(test::waitUntil([&] { return filesUnder(downloads).size() == 1; }, 15000));
    QFile saved(filesUnder(downloads).first());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), kPng);
    EXPECT_TRUE(saved.fileName().endsWith(".png")) << saved.fileName().toStdString();
    back(QStringLiteral("viewerBack"));

    // The file: downloaded into its message's folder, opened through the platform.
    const QString file =
        QStringLiteral("{\"url\":\"%1\",\"name\":\"notes.txt\",\"size\":13}").arg(objectUrl("chat/notes.txt"));
    newest(server.say(d12, server.demo2, file, {{"contentType", 4}}));
    ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left fileCardTapArea")), QStringLiteral("clicked"));
    settled(QStringLiteral("fileDetailPage"));
    EXPECT_EQ(c.value(QStringLiteral("prop fileDetailSize text")), QStringLiteral("13 B"));
    ASSERT_EQ(c.ask(QStringLiteral("click fileDownloadButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop fileOpenButton visible"), QStringLiteral("value true")));
    const QStringList downloaded = filesUnder(home);
    EXPECT_EQ(downloaded.filter(QStringLiteral("/received/")).filter(QStringLiteral("notes.txt")).size(), 1)
        << downloaded.join(u' ').toStdString();
    ASSERT_EQ(c.ask(QStringLiteral("click fileOpenButton")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] {
        const QStringList opened = test::openedUrls(home);
        return opened.size() == 1 && opened.first().startsWith("file://") && opened.first().endsWith("/notes.txt");
    })) << test::openedUrls(home).join(u' ').toStdString();
    back(QStringLiteral("fileDetailBack"));

    // A PDF: once downloaded, its preview shows the document's page.
    const QString pdf = QStringLiteral("{\"url\":\"%1\",\"name\":\"Report.PDF\",\"size\":%2}")
                            .arg(objectUrl("chat/report.pdf"))
                            .arg(onePagePdf().size());
    newest(server.say(d12, server.demo2, pdf, {{"contentType", 4}}));
    ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left fileCardTapArea")), QStringLiteral("clicked"));
    settled(QStringLiteral("fileDetailPage"));
    ASSERT_EQ(c.ask(QStringLiteral("click fileDownloadButton")), QStringLiteral("clicked"));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop filePreviewPdfButton visible"), QStringLiteral("value true")));
    ASSERT_EQ(c.ask(QStringLiteral("click filePreviewPdfButton")), QStringLiteral("clicked"));
    settled(QStringLiteral("pdfPreviewPage"));
    EXPECT_EQ(c.value(QStringLiteral("prop pdfPreviewName text")), QStringLiteral("Report.PDF"));
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop pdfPreviewPage pageCount"), QStringLiteral("value 1")))
        << c.ask(QStringLiteral("prop pdfPreviewPage failed")).toStdString();
    EXPECT_EQ(test::openedUrls(home).size(), 1);  // previewed in place, not handed to another program
    ASSERT_EQ(c.ask(QStringLiteral("click pdfPreviewBack")), QStringLiteral("clicked"));
    settled(QStringLiteral("fileDetailPage"));
    back(QStringLiteral("fileDetailBack"));

    // A link: the external link page hands it to the browser once and
    // closes itself, back to the chat.
    const QString address = QStringLiteral("https://example.com/docs");
    newest(server.say(d12, server.demo2, address));
    ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left linkifiedText")), QStringLiteral("clicked"));
    EXPECT_TRUE(test::waitUntil([&] { return test::openedUrls(home).size() == 2; }));
    EXPECT_EQ(test::openedUrls(home).value(1), address);
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("find externalLinkBack"), QStringLiteral("missing")));
    settled(QStringLiteral("messageList"));
    EXPECT_EQ(test::openedUrls(home).size(), 2);
}

// A merged chat history holding a picture, a video and a file: in its
// viewer the picture and the video open the media viewer over the record's
// two media, at the one tapped, and the file opens its detail page.
TEST_F(AppReceivedMediaTest, TheMediaOfAMergedHistoryOpenFromItsViewer) {
    client = test::logIn(home, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    test::openChat(c, d12);

    const auto entry = [](int type, const QString& content) {
        return QJsonObject{{"senderId", "2"},
                           {"senderName", "乙"},
                           {"contentType", type},
                           {"content", content},
                           {"createdAt", 1'700'000'000'000LL}};
    };
    const QJsonObject record{
        {"title", "乙的聊天记录"},
        {"summary", QJsonArray{"乙: [图片]", "乙: [视频]", "乙: [文件]"}},
        {"messages", QJsonArray{
                         entry(1, QStringLiteral("{\"url\":\"%1\"}").arg(objectUrl("chat/pic.png"))),
                         entry(3, QStringLiteral("{\"url\":\"%1\"}").arg(objectUrl("chat/clip.y4m"))),
                         entry(4, QStringLiteral("{\"url\":\"%1\",\"name\":\"notes.txt\",\"size\":13}")
                                      .arg(objectUrl("chat/notes.txt"))),
                     }}};
    newest(server.say(d12, server.demo2, QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)),
                      {{"contentType", 15}}));
    const auto openRecord = [&] {
        ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left mergedHistoryBubble")), QStringLiteral("clicked"));
        settled(QStringLiteral("chatRecordViewerPage"));
    };
    const struct {
        int entry;
        const char* counter;
    } media[] = {{0, "1 / 2"}, {1, "2 / 2"}};
    for (const auto& m : media) {
        openRecord();
        ASSERT_EQ(c.ask(QStringLiteral("click chatRecordEntry%1/chatRecordMedia").arg(m.entry)),
                  QStringLiteral("clicked"));
        settled(QStringLiteral("viewerPager"));
        EXPECT_EQ(c.value(QStringLiteral("prop viewerCounter text")), QString::fromUtf8(m.counter)) << m.entry;
        ASSERT_EQ(c.ask(QStringLiteral("click viewerBack")), QStringLiteral("clicked"));
        settled(QStringLiteral("chatRecordViewerPage"));
        back(QStringLiteral("chatRecordBack"));
    }
    openRecord();
    ASSERT_EQ(c.ask(QStringLiteral("click chatRecordEntry2/chatRecordFile")), QStringLiteral("clicked"));
    settled(QStringLiteral("fileDetailPage"));
    EXPECT_EQ(c.value(QStringLiteral("prop fileDetailSize text")), QStringLiteral("13 B"));
}

// The viewer's own gestures, from the chat: the picture fades in and grows
// out of its bubble; a zoomed picture holds the pager until zoomed back;
// its right-click sheet and the "更多" sheet act and close; a video that is
// ready has its control bar, and no picture sheet.
TEST_F(AppReceivedMediaTest, TheViewersOpeningZoomSheetsAndVideoBar) {
    client = test::logIn(home, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    test::openChat(c, d12);
    const QString picture = QStringLiteral("{\"url\":\"%1\",\"width\":1,\"height\":1}").arg(objectUrl("chat/pic.png"));
    newest(server.say(d12, server.demo2, picture, {{"contentType", 1}}));
    const QString video = QStringLiteral("{\"url\":\"%1\",\"width\":64,\"height\":48}").arg(objectUrl("chat/clip.y4m"));
    newest(server.say(d12, server.demo2, video, {{"contentType", 3}}));

    ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList 1 left imageBubble")), QStringLiteral("clicked"));
    settled(QStringLiteral("viewerPager"));
    EXPECT_EQ(c.value(QStringLiteral("prop appNavigator routeKind")), QStringLiteral("2"));  // the plain fade
    EXPECT_EQ(c.value(QStringLiteral("prop viewerCounter text")), QStringLiteral("1 / 2"));
    // Once grown, the picture of the page itself is shown, not the copy.
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("find viewerHero"), QStringLiteral("missing")));
    EXPECT_EQ(c.value(QStringLiteral("prop viewerPage0 opacity")), QStringLiteral("1"));

    // Zoomed, the pager holds; zoomed back to 1, it moves again.
    ASSERT_EQ(c.ask(QStringLiteral("call viewerPage0 zoomTo 2.5")), QStringLiteral("called"));
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop viewerPager interactive"), QStringLiteral("value false")));
    ASSERT_EQ(c.ask(QStringLiteral("key viewerPager Right")), QStringLiteral("pressed"));
    EXPECT_EQ(c.value(QStringLiteral("prop viewerCounter text")), QStringLiteral("1 / 2"));
    ASSERT_EQ(c.ask(QStringLiteral("call viewerPage0 zoomTo 1.005")), QStringLiteral("called"));
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop viewerPager interactive"), QStringLiteral("value true")));
    EXPECT_EQ(c.value(QStringLiteral("prop viewerPage0 zoom")), QStringLiteral("1"));

    // The picture's sheet: cancelled, then saving from it; then "更多".
    const QString downloads = home + QStringLiteral("/Downloads");
    ASSERT_EQ(c.ask(QStringLiteral("click viewerPicture0 right")), QStringLiteral("clicked"));
    ASSERT_EQ(c.ask(QStringLiteral("wait viewerSheetScan")), QStringLiteral("found"));
    ASSERT_EQ(c.ask(QStringLiteral("click viewerSheetCancel")), QStringLiteral("clicked"));
    EXPECT_EQ(c.ask(QStringLiteral("find viewerSheetScan")), QStringLiteral("missing"));
    ASSERT_EQ(c.ask(QStringLiteral("click viewerPicture0 right")), QStringLiteral("clicked"));
    ASSERT_EQ(c.ask(QStringLiteral("click viewerSheetSave")), QStringLiteral("clicked"));
    EXPECT_EQ(c.ask(QStringLiteral("find viewerActionSheet")), QStringLiteral("missing"));
    ASSERT_TRUE(test::waitUntil([&] { return filesUnder(downloads).size() == 1; }, 15000));
    ASSERT_EQ(c.ask(QStringLiteral("click viewerMore")), QStringLiteral("clicked"));
    ASSERT_EQ(c.ask(QStringLiteral("click viewerMoreSave")), QStringLiteral("clicked"));
    ASSERT_TRUE(test::waitUntil([&] { return filesUnder(downloads).size() == 2; }, 15000))
        << filesUnder(downloads).join(u' ').toStdString();

    // The video: its bar knows the clip's two seconds; it has no picture sheet.
    ASSERT_EQ(c.ask(QStringLiteral("key viewerPager Right")), QStringLiteral("pressed"));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop viewerCounter text"), QStringLiteral("value 2 / 2")));
    EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop videoBarDuration text"), QStringLiteral("value 0:02"), 15000))
        << c.ask(QStringLiteral("prop viewerPlayback1 ready")).toStdString();
    EXPECT_EQ(c.value(QStringLiteral("prop videoBarSlider enabled")), QStringLiteral("true"));
    // Once the pager has slid the video in.
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("click viewerPlayback1 right"), QStringLiteral("clicked")));
    EXPECT_EQ(c.ask(QStringLiteral("find viewerActionSheet")), QStringLiteral("missing"));
    back(QStringLiteral("viewerBack"));

    // A video bubble opens the viewer with the ordinary route.
    ASSERT_EQ(c.ask(QStringLiteral("clickrow messageList 0 left videoBubble")), QStringLiteral("clicked"));
    settled(QStringLiteral("viewerPager"));
    EXPECT_EQ(c.value(QStringLiteral("prop appNavigator routeKind")), QStringLiteral("0"));
    back(QStringLiteral("viewerBack"));
}

}  // namespace
}  // namespace qv
