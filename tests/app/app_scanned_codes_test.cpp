// Codes recognised in the built client's viewers lead to their pages: a
// user's saved card, sent in a chat and recognised in the chat's viewer,
// opens that user's page; the moments' photo viewer hands a group invite,
// a web address and plain text to the same router, and says so when a
// picture holds no code.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include "app_fixture.h"
#include "group_hub.h"
#include "media_store.h"
#include "moment_store.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// A PNG of the text's QR code, four pixels a module on a white margin.
QByteArray qrPng(const QString& text) {
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setEncoding(ZXing::CharacterSet::UTF8)
                                        .setMargin(4)
                                        .encode(text.toStdWString(), 0, 0);
    const int scale = 4;
    QImage image(matrix.width() * scale, matrix.height() * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (matrix.get(x / scale, y / scale)) image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

class AppScannedCodesTest : public test::AppTwoClientsTest {
protected:
    static void click(Client& c, const QString& target) {
        ASSERT_EQ(c.ask(QStringLiteral("click ") + target), QStringLiteral("clicked")) << target.toStdString();
    }
    QString objectUrl(const QString& key) const { return server.http.origin() + QStringLiteral("/oss/primary/") + key; }
};

// demo1 saves its card on "我的二维码" and the picture reaches demo3 in
// their chat; recognised in the viewer, it opens demo1's page in the
// viewer's place.
TEST_F(AppScannedCodesTest, ASavedUserCardRecognisedInTheChatViewerOpensThatUsersPage) {
    one = logIn(home1, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& a = *one;
    click(a, QStringLiteral("railTab3"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meMyQrCodeRow")));
    click(a, QStringLiteral("meMyQrCodeRow"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("myQrSaveButton")));
    settled(a);
    click(a, QStringLiteral("myQrSaveButton"));
    const QDir downloads(QDir(home1.path()).canonicalPath() + QStringLiteral("/Downloads"));
    QStringList saved;
    ASSERT_TRUE(test::waitUntil([&] {
        saved = downloads.entryList({QStringLiteral("quorvane_my_qr_*.png")}, QDir::Files);
        return !saved.isEmpty();
    }));
    QFile card(downloads.filePath(saved.first()));
    ASSERT_TRUE(test::waitUntil([&] { return QImage(card.fileName()).width() > 0; }));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    server.http.media().putObject("primary", "chat/demo1-card.png", card.readAll(), "image/png");

    two = logIn(home2, QStringLiteral("demo3"));
    ASSERT_FALSE(HasFailure());
    Client& b = *two;
    const QString d13 = server::privateConversationId(server.demo1, server.demo3);
    test::openChat(b, d13);
    const QVariantMap sent = server.say(
        d13, server.demo1,
        QStringLiteral("{\"url\":\"%1\",\"width\":600,\"height\":800}").arg(objectUrl("chat/demo1-card.png")),
        {{"contentType", 1}}, server.demo3);
    ASSERT_TRUE(test::waitUntil([&] { return test::message(b, 0, "messageId") == sent.value("id").toString(); }));
    ASSERT_EQ(b.ask(QStringLiteral("clickrow messageList 0 left imageBubble")), QStringLiteral("clicked"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("viewerScan")));
    settled(b);
    click(b, QStringLiteral("viewerScan"));
    ASSERT_TRUE(b.waitFor(QStringLiteral("userInfoPage"), 20000));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("prop profileName text"),
                                QStringLiteral("value ") + server.http.accounts().userById(server.demo1)->displayName));
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("find imageViewerPage"), QStringLiteral("missing")));
}

// A post of four pictures seen by demo3, who is in no group of demo2's:
// "识别" on each hands what it found to the router, which opens the group's
// landing page, the text, or the web address through the external link
// page; a picture without a code leaves the viewer with the toast.
TEST_F(AppScannedCodesTest, TheMomentsPhotoViewerHandsEachFoundCodeToItsPage) {
    server::GroupHub groups(server.http.accounts(), server.realtime);
    server::registerGroupInviteRoutes(server.http, groups);
    const QString group = groups.createGroup(QStringLiteral("摄影小组"), {server.demo2, server.demo1});
    const QString groupLink = server.http.origin() + QStringLiteral("/invitegroup?=") + groups.inviteCodeFor(group);
    const QString web = QStringLiteral("https://example.org/event?id=7");
    const QString text = QStringLiteral("周五下午三点开会");
    server.http.media().putObject("primary", "moments/group.png", qrPng(groupLink), "image/png");
    server.http.media().putObject("primary", "moments/web.png", qrPng(web), "image/png");
    server.http.media().putObject("primary", "moments/text.png", qrPng(text), "image/png");
    QImage blank(120, 120, QImage::Format_RGB32);
    blank.fill(qRgb(90, 160, 220));
    QByteArray blankPng;
    QBuffer buffer(&blankPng);
    buffer.open(QIODevice::WriteOnly);
    blank.save(&buffer, "PNG");
    server.http.media().putObject("primary", "moments/blank.png", blankPng, "image/png");
    QList<server::MomentStore::Media> medias;
    int order = 0;
    for (const char* key : {"moments/group.png", "moments/web.png", "moments/text.png", "moments/blank.png"}) {
        const QString url = objectUrl(QString::fromLatin1(key));
        medias.append(server::MomentStore::Media{url, QStringLiteral("IMAGE"), order++, url});
    }
    server.http.moments().publish(server.demo2, QStringLiteral("扫一扫"), QStringLiteral("PUBLIC"), medias,
                                  std::nullopt);

    one = test::logIn(QDir(home1.path()).canonicalPath(), QStringLiteral("demo3"), -1);
    ASSERT_FALSE(HasFailure());
    Client& c = *one;
    click(c, QStringLiteral("railTab2"));
    ASSERT_TRUE(c.waitFor(QStringLiteral("discoverMomentsCard")));
    click(c, QStringLiteral("discoverMomentsCard"));
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("prop momentsFeedList count"), QStringLiteral("value 1"), 15000));
    ASSERT_TRUE(c.ask(QStringLiteral("scroll momentsFeedList 400")).startsWith(QStringLiteral("scrolled")));

    const auto scanPicture = [&](int index) {
        ASSERT_EQ(c.ask(QStringLiteral("clickrow momentsFeedList 0 left momentMedia%1").arg(index)),
                  QStringLiteral("clicked"));
        ASSERT_TRUE(c.waitFor(QStringLiteral("photoScan")));
        settled(c);
        click(c, QStringLiteral("photoScan"));
    };
    struct Case {
        int index;
        const char* page;   // what the code opens
        const char* shown;  // an item of it and its text
        QString shownText;
        const char* back;
    };
    const Case cases[] = {
        {0, "groupInviteLandingPage", "landingGroupName", QStringLiteral("摄影小组"), "pageBackButton"},
        {2, "scanResult", "scanResultText", text, "scanResultClose"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.page);
        scanPicture(k.index);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(c.waitFor(QString::fromLatin1(k.page), 20000));
        EXPECT_TRUE(c.waitForAnswer(QStringLiteral("prop %1 text").arg(QLatin1String(k.shown)),
                                    QStringLiteral("value ") + k.shownText));
        EXPECT_TRUE(c.waitForAnswer(QStringLiteral("find photoPager"), QStringLiteral("missing")));
        settled(c);
        click(c, QString::fromLatin1(k.back));
        ASSERT_TRUE(c.waitForAnswer(QStringLiteral("find scannedCodePage"), QStringLiteral("missing")));
        ASSERT_TRUE(c.waitFor(QStringLiteral("momentsFeedList")));
    }

    // A web address goes through the external link page to the browser,
    // and the page closes by itself.
    const QString homePath = QDir(home1.path()).canonicalPath();
    scanPicture(1);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(test::waitUntil([&] { return test::openedUrls(homePath).contains(web); }, 20000))
        << test::openedUrls(homePath).join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(c.waitForAnswer(QStringLiteral("find scannedCodePage"), QStringLiteral("missing")));
    EXPECT_EQ(c.ask(QStringLiteral("find photoPager")), QStringLiteral("missing"));
    ASSERT_TRUE(c.waitFor(QStringLiteral("momentsFeedList")));

    scanPicture(3);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(test::toastSays(c, QStringLiteral("未发现二维码或无法识别")));
    EXPECT_EQ(c.ask(QStringLiteral("find photoPager")), QStringLiteral("found"));
    EXPECT_EQ(c.ask(QStringLiteral("find scannedCodePage")), QStringLiteral("missing"));
}

}  // namespace
}  // namespace qv
