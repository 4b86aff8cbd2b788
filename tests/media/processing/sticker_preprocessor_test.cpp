#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "media/processing/sticker_preprocessor.h"
#include "support/test_support.h"

namespace qv {
namespace {

QByteArray stickerBytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString stickerMd5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

class StickerPreprocessorTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = source.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir source;
    QTemporaryDir temp;
};

// Animated formats keep their bytes (a GIF's frames, a WebP found by the
// bytes 8 to 11 whatever its first four say); the name is the MD5 of the
// bytes, so the same picture twice gives one name.
TEST_F(StickerPreprocessorTest, GifAndWebpBytesAreKeptUnderTheirDigest) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* ext;
    };
    const QList<Case> cases{
        {"anim.png",
         QByteArray("GIF89a\x01\x00\x01\x00"
                    "frames",
                    16),
         "gif"},
        {"odd.bin",
         QByteArray("XXXX\x10\x00\x00\x00"
                    "WEBPVP8 data",
                    20),
         "webp"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto prepared = StickerPreprocessor::prepareNow(write(k.name, k.bytes), temp.path());
        ASSERT_TRUE(prepared);
        EXPECT_EQ(*prepared, temp.path() + "/sticker_" + stickerMd5(k.bytes) + "." + k.ext);
        EXPECT_EQ(stickerBytesOf(*prepared), k.bytes);
        EXPECT_EQ(StickerPreprocessor::prepareNow(write(QString("again_") + k.name, k.bytes), temp.path()), prepared);
    }
}

// A 1000 x 600 JPEG becomes a 300 x 300 PNG of its middle 600 x 600: the
// red bands at the sides are cut away, the blue corner mark of the square
// stays in its corner.
TEST_F(StickerPreprocessorTest, OtherPicturesBecomeASquarePngOfTheirMiddle) {
    QImage picture(1000, 600, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QPainter painter(&picture);
    painter.fillRect(200, 0, 600, 600, Qt::green);
    painter.fillRect(200, 0, 100, 100, Qt::blue);
    painter.end();
    const QString jpeg = source.filePath("photo.jpg");
    ASSERT_TRUE(picture.save(jpeg, "JPEG", 95));

    const auto prepared = StickerPreprocessor::prepareNow(jpeg, temp.path());
    ASSERT_TRUE(prepared);
    const QByteArray png = stickerBytesOf(*prepared);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(*prepared, temp.path() + "/sticker_" + stickerMd5(png) + ".png");
    const QImage out = QImage::fromData(png);
    ASSERT_EQ(out.size(), QSize(300, 300));
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    for (const QPoint p : {QPoint(2, 150), QPoint(297, 150), QPoint(150, 297), QPoint(150, 150)}) {
        EXPECT_TRUE(near(out.pixelColor(p), Qt::green)) << p.x() << "," << p.y();
    }
    EXPECT_TRUE(near(out.pixelColor(10, 10), Qt::blue));
    EXPECT_TRUE(near(out.pixelColor(60, 60), Qt::green));  // the mark is 50 x 50 after scaling

    // Bytes that are no picture, and a missing file, give none.
    EXPECT_FALSE(StickerPreprocessor::prepareNow(write("note.png", "not a picture"), temp.path()));
    EXPECT_FALSE(StickerPreprocessor::prepareNow(source.filePath("missing.png"), temp.path()));
}

}  // namespace
}  // namespace qv
