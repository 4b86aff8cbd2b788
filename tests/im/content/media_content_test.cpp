/*
 * Pins down the helpers that describe media: file kind, extension, MIME type, upload folder and
 * the fields read back from a message's JSON. Several lookups resemble each other but differ in
 * letter case, in their tables and in what they return for an unknown type, and the tests fix
 * those differences. The remaining tests cover identifiers, picked files, the decode error text
 * and the upload overlay. Apart from one temporary file, the inputs are plain strings and maps.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include "im/content/media_content.h"

namespace qv {
namespace {

TEST(FileClassificationTest, SuffixesIgnoreCaseButTheMimeTestDoesNot) {
    EXPECT_TRUE(isImageFile("/a/B.JPG"));
    EXPECT_TRUE(isImageFile("x.heif"));
    // Only the last suffix counts, so a picture name followed by .txt is no picture.
    EXPECT_FALSE(isImageFile("x.jpg.txt"));
    EXPECT_TRUE(isVideoPath("C:\\v\\clip.MOV"));
    EXPECT_FALSE(isVideoPath("clip.webm"));
    EXPECT_TRUE(isHeicFile("p.HEIC"));
    EXPECT_FALSE(isHeicFile("p.heic.jpg"));

    PickedMedia media;
    // The suffix says nothing about video here, so the announced MIME type alone decides, and its
    // capital V makes the first check fail.
    media.path = "/tmp/capture.bin";
    media.mimeType = QStringLiteral("Video/mp4");
    EXPECT_FALSE(isVideoFile(media));
    media.mimeType = QStringLiteral("video/mp4");
    EXPECT_TRUE(isVideoFile(media));
    // Without a MIME type the decision falls back to the suffix, where letter case does not
    // matter.
    media.mimeType.reset();
    media.path = "/tmp/a.3GP";
    EXPECT_TRUE(isVideoFile(media));
    // A HEIC file announced as video counts as a video.
    media.path = "/tmp/a.heic";
    media.mimeType = QStringLiteral("video/quicktime");
    EXPECT_TRUE(isVideoFile(media));
}

TEST(FileExtensionTest, LastSegmentOnly) {
    // Both slash styles separate folders, even mixed in one path, and a dot in a folder name does
    // not count. A dot that starts or ends the last segment gives no extension. Otherwise the part
    // after the last dot is returned in lower case.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/photo.JPEG", "jpeg"},
        {"/home/u.v/README", ""},
        {"C:\\dir.d\\file", ""},
        {"C:\\dir\\a.PNG", "png"},
        {"/x/.bashrc", ""},
        {"/x/name.", ""},
        {"archive.tar.gz", "gz"},
        {"mixed/dir\\win.Txt", "txt"},
        {"win\\dir/unix.md", "md"},
        {"", ""},
        {".", ""},
    };
    for (const auto& [path, ext] : cases) {
        EXPECT_EQ(fileExtensionOf(QString::fromUtf8(path)), QString::fromUtf8(ext)) << path;
    }
}

TEST(MimeTablesTest, EachTableAndItsGaps) {
    EXPECT_EQ(mimeTypeForExtension("jpg"), QStringLiteral("image/jpeg"));
    EXPECT_EQ(mimeTypeForExtension("heif"), QStringLiteral("image/heif"));
    EXPECT_EQ(mimeTypeForExtension("docx"),
              QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    // This table expects an extension already in lower case and answers application/octet-stream
    // for one it does not know.
    EXPECT_EQ(mimeTypeForExtension("rar"), QStringLiteral("application/x-rar-compressed"));
    // No bmp in the upload table, but the paste table has it.
    EXPECT_EQ(mimeTypeForExtension("bmp"), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(mimeTypeForExtension("JPG"), QStringLiteral("application/octet-stream"));  // caller lower-cases
    // The lookup by file name ignores case itself and returns nullopt for a name it has no media
    // type for, so callers can tell "unknown" from a generic type.
    EXPECT_EQ(mimeTypeForFileName("paste_1.BMP"), QStringLiteral("image/bmp"));
    EXPECT_EQ(mimeTypeForFileName("c.m4v"), QStringLiteral("video/x-m4v"));
    EXPECT_EQ(mimeTypeForFileName("doc.pdf"), std::nullopt);

    // The flag says whether the content is a video. If so, an unknown extension falls back to
    // video/mp4, even for a .bmp. If not, there is no fallback and the result is nullopt, though a
    // known video suffix such as .flv is still recognised.
    EXPECT_EQ(mediaContentMimeType("/a/b.WEBM", true), QStringLiteral("video/webm"));
    EXPECT_EQ(mediaContentMimeType("/a/b.flv", false), QStringLiteral("video/x-flv"));
    EXPECT_EQ(mediaContentMimeType("/a/b.bmp", false), std::nullopt);
    EXPECT_EQ(mediaContentMimeType("/a/b.bmp", true), QStringLiteral("video/mp4"));
    // The whole path is looked at: a dotted folder and a bare file name.
    EXPECT_EQ(mediaContentMimeType("/home/u.v/clip", true), QStringLiteral("video/mp4"));
    EXPECT_EQ(mediaContentMimeType("/home/u.v/photo", false), std::nullopt);
    // The image suffix belongs to the folder, so it must not give the file a type.
    EXPECT_EQ(mediaContentMimeType("/photos.png/raw", false), std::nullopt);
    EXPECT_EQ(mediaContentMimeType("noext", false), std::nullopt);
}

TEST(UploadFolderTest, CategoriesAreTrimmedAndLowerCased) {
    // Singular, plural and alternative names lead to one folder, so "  Photos " is trimmed,
    // lowered and mapped to images. The debug log folder stays singular.
    const std::pair<const char*, const char*> cases[] = {
        {"  Photos ", "images"},
        {"images", "images"},
        {"IMAGE", "images"},
        {"video", "videos"},
        {"file", "files"},
        {"voices", "audio"},
        {"avatar", "avatars"},
        {"sticker", "stickers"},
        {"moment_image", "moment_images"},
        {"moment_video", "moment_videos"},
        {"feedback_image", "feedback_images"},
        {" Debug_Log ", "debug_log"},
    };
    for (const auto& [category, folder] : cases) {
        EXPECT_EQ(folderForCategory(QString::fromUtf8(category)), QString::fromUtf8(folder)) << category;
    }
}

TEST(UuidTest, CanonicalLowerCaseVersionFourAndUnique) {
    // The third group must start with the version digit 4, and the fourth with 8, 9, a or b, which
    // marks the standard variant.
    static const QRegularExpression canonical(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = generateUuidV4();
        EXPECT_TRUE(canonical.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops repeats, so a single duplicate would leave fewer than 200 entries.
    EXPECT_EQ(seen.size(), 200);
}

TEST(PickedMediaTest, FromPathTakesTheLengthAndTheLastSegment) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    // Closing flushes the buffered bytes. Before that the file on disk could be shorter than the
    // 1234 bytes expected below.
    f.close();
    const PickedMedia media = PickedMedia::fromPath(path, QStringLiteral("video/mp4"), MediaSource::gallery);
    EXPECT_EQ(media.size, 1234);
    EXPECT_EQ(media.name, QStringLiteral("clip.mp4"));
    // A Windows path is cut at its backslashes on every platform. The file need not exist, because
    // the name comes from the path text.
    EXPECT_EQ(PickedMedia::fromPath("C:\\Users\\u\\doc.pdf", {}, MediaSource::file).name, QStringLiteral("doc.pdf"));
    // A name passed in takes precedence over the last segment of the path, which would be "x".
    EXPECT_EQ(PickedMedia::fromPath("/missing/x", {}, MediaSource::file, QStringLiteral("given")).name,
              QStringLiteral("given"));
    // A missing file is no error here and simply has size 0.
    EXPECT_EQ(PickedMedia::fromPath("/missing/x", {}, MediaSource::file).size, 0);
}

TEST(ImageDecodeErrorTest, WithAndWithoutExtension) {
    EXPECT_EQ(imageDecodeErrorText("webp"), QStringLiteral("无法解析 .webp 图片，请转成 JPG/PNG 后重试"));
    // Without an extension the text must not contain a lone dot, so a general sentence is used.
    EXPECT_EQ(imageDecodeErrorText(""), QStringLiteral("图片解析失败，请确认图片格式受支持后再重试"));
}

TEST(MediaReadersTest, SizeThumbnailAndContent) {
    // Wraps a JSON string the way a message carries it, in its content field.
    auto msg = [](const char* content) { return QVariantMap{{"content", QString::fromUtf8(content)}}; };
    const auto size = mediaContentSize(msg("{\"url\":\"u\",\"width\":1280,\"height\":720}"));
    // Has to be an ASSERT, since the optional is dereferenced next.
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->first, 1280.0);
    EXPECT_DOUBLE_EQ(size->second, 720.0);
    // With no content field the JSON is taken from text, and fractional numbers are accepted.
    EXPECT_TRUE(mediaContentSize(QVariantMap{{"text", "{\"width\":4000.0,\"height\":3000.5}"}}));
    // Both sides must be present, numeric and above zero. A number in quotes is not converted, and
    // text that is no JSON object gives no size.
    for (const char* none : {"{\"width\":0,\"height\":720}", "{\"width\":10}", "{\"width\":\"10\",\"height\":5}",
                             "{\"width\":-1,\"height\":5}", "not json", "[1,2]", ""}) {
        EXPECT_FALSE(mediaContentSize(msg(none))) << none;
    }
    // The keys are tried in the order thumbnail, thumbnailUrl, proxyThumbUrl, and an empty string
    // counts as missing. A local path in the first key still beats a web address in the second.
    EXPECT_EQ(videoThumbnailUrl(msg("{\"thumbnail\":\"\",\"thumbnailUrl\":\"https://t/1.jpg\"}")),
              QStringLiteral("https://t/1.jpg"));
    EXPECT_EQ(videoThumbnailUrl(msg("{\"thumbnail\":\"/tmp/t.jpg\",\"thumbnailUrl\":\"https://t\"}")),
              QStringLiteral("/tmp/t.jpg"));
    // A value that is not a string is passed over like an empty one.
    EXPECT_EQ(videoThumbnailUrl(msg("{\"thumbnail\":5,\"proxyThumbUrl\":\"p\"}")), QStringLiteral("p"));
    EXPECT_FALSE(videoThumbnailUrl(msg("{\"thumbnail\":\"\",\"thumbnailUrl\":\"\",\"proxyThumbUrl\":\"\"}")));
    EXPECT_TRUE(mediaContentJson(msg("{\"url\":\"u\"}")));
    // Valid JSON is not enough, because the content must be an object.
    EXPECT_FALSE(mediaContentJson(msg("\"just a string\"")));
}

TEST(UploadOverlayTest, ShownBelowOneWithAClampedPercentage) {
    EXPECT_TRUE(showsUploadOverlay({{"uploadProgress", 0.0}}));
    EXPECT_TRUE(showsUploadOverlay({{"uploadProgress", 0.999}}));
    EXPECT_FALSE(showsUploadOverlay({{"uploadProgress", 1.0}}));
    // A message without the field is not being uploaded, and a number stored as a string is not
    // read as progress.
    EXPECT_FALSE(showsUploadOverlay({}));
    EXPECT_FALSE(showsUploadOverlay({{"uploadProgress", "0.5"}}));
    // The percentage is cut, not rounded: 0.999 gives 99% and 0.305 gives 30%, so an upload close
    // to its end does not claim 100%. Values outside 0 to 1 are clamped.
    const std::pair<double, const char*> cases[] = {{0.999, "99%"}, {0.0, "0%"},   {-0.4, "0%"},
                                                    {1.0, "100%"},  {7.0, "100%"}, {0.305, "30%"}};
    for (const auto& [p, text] : cases) {
        EXPECT_EQ(uploadPercentText(p), QString::fromUtf8(text)) << p;
    }
    // NaN compares false with both limits, so an ordinary clamp lets it through, and converting it
    // to an integer is undefined.
    EXPECT_EQ(uploadPercentText(std::nan("")), QStringLiteral("0%"));
}

}  // namespace
}  // namespace qv
