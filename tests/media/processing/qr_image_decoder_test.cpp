/*
 * Checks that a QR code drawn off-centre in a larger picture is read back exactly, and that an
 * image file without a readable code gives no value.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "media/processing/qr_image_decoder.h"
#include "media_test_support.h"
#include "processing/qr_picture.h"
#include "support/test_support.h"

namespace qv {
namespace {

TEST(QrImageDecoder, FindsTheCodeOrSaysThereIsNone) {
    QTemporaryDir dir;
    // The non-ASCII character shows that the code's UTF-8 bytes are turned back into the same
    // text.
    const QString text = QStringLiteral("https://example.com/invite?c=群AB12");
    ASSERT_TRUE(test::pictureWithCode(text).save(dir.filePath("code.png")));
    EXPECT_EQ(test::runTask(decodeQrFromImageFile(dir.filePath("code.png"))), text);

    QImage plain(200, 200, QImage::Format_RGB32);
    plain.fill(Qt::gray);
    ASSERT_TRUE(plain.save(dir.filePath("plain.png")));
    test::writeFile(dir.filePath("not-a-picture.png"), "hello");
    // No code, no picture and no file all end in the same empty answer.
    for (const char* name : {"plain.png", "not-a-picture.png", "missing.png"}) {
        EXPECT_EQ(test::runTask(decodeQrFromImageFile(dir.filePath(name))), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace qv
