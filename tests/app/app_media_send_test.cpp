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
    EXPECT_TRUE(test::waitUntil([&] { return message(a, 0, "sendStatus") == u"sent" || message(a, 0, "sendStatus") == u"read"; }, 15000))
        << message(a, 0, "sendStatus").toStdString();
    EXPECT_EQ(message(a, 0, "content"), sent[1].value("content").toString());

    test::openChat(b, d12);
    ASSERT_TRUE(test::waitUntil([&] { return message(b, 0, "content") == sent[1].value("content").toString(); }, 15000))
        << message(b, 0, "content").toStdString();
    EXPECT_EQ(message(b, 1, "content"), pictureContent);
    EXPECT_TRUE(b.waitForAnswer("prop remoteMediaPicture ready", "value true"));
    EXPECT_EQ(b.ask("grab " + artefacts + "/app_media_demo2_1200x800.png"), "grabbed");
}

}  // namespace
}  // namespace qv
