/*
 * Checks image measuring and thumbnail making on files written to a temporary folder. Generated
 * pictures of known size go through the service, and the returned JPEG's own size is compared with
 * the expected one. Files that are missing or hold no picture must give zero sizes and empty
 * results instead of an error.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "media/processing/media_processing_service.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::runTask;

QSize jpegSize(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    // setData has to come before open, as QBuffer ignores it on an open buffer.
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Gives an invalid QSize when no size can be read, so a bad thumbnail fails the comparison.
    return reader.size();
}

// The longer side becomes 512 (the width for a square); pictures within
// 512 x 512 are re-encoded as they are; each a JPEG.
TEST(MediaProcessingServiceTest, ThumbnailsKeepTheAspectWithin512) {
    QTemporaryDir dir;
    struct Case {
        QSize picture;
        const char* format;
        QSize thumbnail;
    };
    // For 4000 x 3000 the factor is 512 / 4000 = 0.128, and 3000 * 0.128 = 384. For 513 x 100 the
    // height is 99.8, rounded to 100.
    const QList<Case> cases{
        {{4000, 3000}, "JPEG", {512, 384}}, {{3000, 4000}, "JPEG", {384, 512}}, {{2000, 2000}, "PNG", {512, 512}},
        {{300, 200}, "PNG", {300, 200}},    {{513, 100}, "PNG", {512, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        QImage image(c.picture, QImage::Format_RGB32);
        image.fill(QColor(10, 120, 200));
        const QString path = dir.filePath(QStringLiteral("p_%1x%2.%3")
                                              .arg(c.picture.width())
                                              .arg(c.picture.height())
                                              .arg(QString::fromLatin1(c.format).toLower()));
        ASSERT_TRUE(image.save(path, c.format));
        const ProcessedImage processed = runTask(MediaProcessingService::processImage(path));
        // The reported size is the original picture's, not the thumbnail's.
        EXPECT_EQ(processed.width, c.picture.width());
        EXPECT_EQ(processed.height, c.picture.height());
        // Ends the test here if there is no thumbnail, since the next line dereferences it.
        ASSERT_TRUE(processed.thumbnailJpeg);
        EXPECT_EQ(jpegSize(*processed.thumbnailJpeg), c.thumbnail);
        const auto dims = runTask(MediaProcessingService::getImageDimensions(path));
        EXPECT_EQ(dims, std::make_pair(double(c.picture.width()), double(c.picture.height())));
    }
}

TEST(MediaProcessingServiceTest, WhatIsNoPictureGivesTheNeutralAnswers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("fake.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a picture");
    // Closing flushes the text to disk before the service reads the file.
    f.close();
    const ProcessedImage processed = runTask(MediaProcessingService::processImage(path));
    EXPECT_EQ(processed.width, 0);
    EXPECT_EQ(processed.height, 0);
    EXPECT_FALSE(processed.thumbnailJpeg);
    EXPECT_FALSE(runTask(MediaProcessingService::generateImageThumbnail(path)));
    EXPECT_EQ(runTask(MediaProcessingService::getImageDimensions(dir.filePath("missing.jpg"))),
              std::make_pair(0.0, 0.0));
    EXPECT_FALSE(readThumbnailBytes(std::nullopt));
    EXPECT_FALSE(readThumbnailBytes(QString()));
    EXPECT_FALSE(readThumbnailBytes(dir.filePath("missing.jpg")));
    // The bytes come back as stored, with no test that they form a picture.
    EXPECT_EQ(readThumbnailBytes(path), QByteArray("this is not a picture"));
}

}  // namespace
}  // namespace qv
