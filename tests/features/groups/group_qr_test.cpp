/*
 * Follows an invite link from the page through the drawn QR code and the PNG on disk back to text,
 * and checks how a failed generation is reported. Both tests start the page with a connected
 * client and wait until it stops loading before they read the link or the error.
 */
#include "features/groups/groups_fixture.h"

#include <QFile>
#include <QImage>

// Has to stand before the ZXing include: it makes text() return UTF-8 in a std::string, which
// fromStdString expects.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "features/groups/group_qr_code_page_state.h"
#include "features/groups/qml/group_qr_image.h"

namespace qv {
namespace {

using test::waitUntil;

QString groupQrDecode(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view does not copy the pixels, so gray must outlive it. QImage pads rows to four bytes,
    // so a width of 101 has 104 bytes per line and the stride must be passed.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

class GroupQrTest : public test::GroupsFixture {};

// The page's link, drawn, saved as PNG and read back, is the invite link.
TEST_F(GroupQrTest, TheSavedPngDecodesBackToTheInviteLink) {
    const QString conv = hub->createGroup("扫码群", {me.userId});
    // The slash, plus and equals sign are expected unescaped in the link.
    hub->setInviteCode("k/+9=", conv);
    connectAs(me);
    GroupQrCodePageState page;
    page.start(conv, "https://web.quorvane.example");
    ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }));
    ASSERT_TRUE(page.errorText().isEmpty()) << page.errorText().toStdString();
    EXPECT_EQ(page.inviteLink(), "https://web.quorvane.example/invitegroup?=k/+9=");

    const auto path = savePngToDownloads(encodePng(renderQrCode(page.inviteLink())), "quorvane_group_qr_1");
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->endsWith("/quorvane_group_qr_1.png"));
    QImage read;
    ASSERT_TRUE(read.load(*path, "PNG"));
    EXPECT_EQ(groupQrDecode(read), page.inviteLink());
    // A name from outside cannot leave the folder.
    const auto escaped = savePngToDownloads(QByteArray("x"), "../../evil");
    // Only the last part of the name is kept, so "../../evil" becomes evil.png.
    ASSERT_TRUE(escaped.has_value());
    EXPECT_TRUE(escaped->endsWith("/evil.png"));
    EXPECT_FALSE(QFile::exists(QFileInfo(*path).dir().filePath("../../evil.png")));
}

TEST_F(GroupQrTest, AFailedGenerationShowsTheServersMessage) {
    connectAs(me);
    GroupQrCodePageState page;
    page.start("grp_unknown", "https://web.quorvane.example");
    ASSERT_TRUE(waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(page.errorText(), "你不在该群聊中");
    EXPECT_TRUE(page.inviteLink().isEmpty());
}

}  // namespace
}  // namespace qv
