#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "media/video_thumbnailer.h"
#include "media_test_support.h"
#include "support/test_support.h"

namespace qv::test {
namespace {

QString thumbnailerClip(const QTemporaryDir& dir, const QString& name, int width, int height) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Bright above, dark below, so that the frame read back shows which way up it is.
    f.write(makeTwoColourClip(width, height, 3, {235, 128, 128}, {16, 128, 128}));
    return path;
}

// The first frame, decoded by the media engine, fitted in 512 x 512 and
// never enlarged; a file that is no video gives nothing, and no file.
TEST(VideoThumbnailerTest, TheFirstFrameIsWrittenAsAJpegWithinTheBounds) {
    QTemporaryDir dir;
    struct Case {
        int width, height;
        QSize want;
    };
    const QList<Case> cases{{64, 48, {64, 48}}, {1280, 720, {512, 288}}, {720, 1280, {288, 512}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const QString clip = thumbnailerClip(dir, QStringLiteral("clip_%1.y4m").arg(c.width), c.width, c.height);
        const QString target = dir.filePath(QStringLiteral("%1_thumb.jpg").arg(c.width));
        const std::optional<QString> made = runTask(createVideoThumbnail(clip, target), 20000);
        ASSERT_EQ(made, std::optional<QString>(target));
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(2) == QByteArray("\xFF\xD8"));
        const QImage frame(target);
        ASSERT_EQ(frame.size(), c.want);
        EXPECT_GT(qGray(frame.pixel(frame.width() / 2, frame.height() / 4)), 200);
        EXPECT_LT(qGray(frame.pixel(frame.width() / 2, frame.height() * 3 / 4)), 40);
    }
    // Only the frame is left beside the targets: the engine's own folders are gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 6);

    const QString text = dir.filePath("notes.mp4");
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("this is no video at all");
    }
    const QString target = dir.filePath("none_thumb.jpg");
    EXPECT_EQ(runTask(createVideoThumbnail(text, target), 20000), std::nullopt);
    EXPECT_FALSE(QFile::exists(target));
}

}  // namespace
}  // namespace qv::test
