#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <qrencode.h>

#include "media_test_support.h"
#include "support/test_support.h"
#include "ui/media/qr_image_decoder.h"

namespace qv::ui {
namespace {

// A QR code of text on white, drawn into a larger picture at an offset (as
// in a photo of a poster).
QImage pictureWithCode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    const int module = 6;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1) {
                p.fillRect(120 + x * module, 80 + y * module, module, module, Qt::black);
            }
        }
    }
    QRcode_free(code);
    return picture;
}

TEST(QrImageDecoder, FindsTheCodeOrSaysThereIsNone) {
    QTemporaryDir dir;
    const QString text = QStringLiteral("https://example.com/invite?c=群AB12");
    ASSERT_TRUE(pictureWithCode(text).save(dir.filePath("code.png")));
    EXPECT_EQ(test::runTask(decodeQrFromImageFile(dir.filePath("code.png"))), text);

    QImage plain(200, 200, QImage::Format_RGB32);
    plain.fill(Qt::gray);
    ASSERT_TRUE(plain.save(dir.filePath("plain.png")));
    test::writeFile(dir.filePath("not-a-picture.png"), "hello");
    for (const char* name : {"plain.png", "not-a-picture.png", "missing.png"}) {
        EXPECT_EQ(test::runTask(decodeQrFromImageFile(dir.filePath(name))), std::nullopt) << name;
    }
    // A local path is never read on behalf of a message.
    EXPECT_EQ(test::runTask(decodeQrFromImageUrl(dir.filePath("code.png"))), std::nullopt);
}

}  // namespace
}  // namespace qv::ui
