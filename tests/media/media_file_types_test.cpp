/*
 * Checks how a media file gets its extension: from its first bytes, a given extension, a MIME type
 * or a URL. Most tests walk a table of inputs and wanted results, where nullopt means that the
 * source gives no answer. ResolveOrder then shows which source wins when several are present. The
 * FixExtension tests work on real files in a temporary folder and check that a file is renamed to
 * fit its content.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "media/media_file_types.h"

namespace qv {
namespace {

using Opt = std::optional<QString>;

TEST(MediaFileTypes, SniffsSignaturesInOrder) {
    struct Case {
        const char* name;
        QByteArray bytes;
        Opt want;
    };
    // Byte strings with explicit lengths keep their NUL bytes; the mp4 header starts with one and
    // would otherwise be read as empty. A RIFF header alone decides nothing: the four letters
    // after its size field tell webp from avi. The PNG signature must be complete, so 7 of its 8
    // bytes give no answer.
    const QList<Case> cases{
        {"jpeg", QByteArray("\xFF\xD8\xFF\xE0", 4), "jpg"},
        {"jpeg too short", QByteArray("\xFF\xD8", 2), std::nullopt},
        {"png", QByteArray("\x89PNG\r\n\x1A\n\0\0", 10), "png"},
        {"png cut", QByteArray("\x89PNG\r\n\x1A", 7), std::nullopt},
        {"gif89a", "GIF89a....", "gif"},
        {"gif87a", "GIF87a", "gif"},
        {"gif bad version", "GIF88a", std::nullopt},
        {"webp", QByteArray("RIFF\1\2\3\4WEBPVP8 ", 16), "webp"},
        {"avi", QByteArray("RIFF\1\2\3\4AVI LIST", 16), "avi"},
        {"riff alone", QByteArray("RIFF\1\2\3\4", 8), std::nullopt},
        {"matroska", QByteArray("\x1A\x45\xDF\xA3\x9F", 5), "mkv"},
        {"mp4",
         QByteArray("\0\0\0\x18"
                    "ftypmp42",
                    12),
         "mp4"},
        // Only the first 16 bytes count.
        {"ftyp past 16", QByteArray(16, 'x') + "ftyp", std::nullopt},
        {"two bytes", "ab", std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sniffMediaExtension(c.bytes), c.want) << c.name;
    }
}

TEST(MediaFileTypes, NormalizesExtensions) {
    // Dots are dropped before the length is judged: "tar.gz" becomes the five letters "targz" and
    // passes, while the six of "abcdef" are too many. "QMB1", ".bin" and "part" would fit by
    // length and are refused as names. Letters come out in lower case.
    const QList<QPair<Opt, Opt>> cases{
        {".JPG", "jpg"},
        {"mp4", "mp4"},
        {"tar.gz", "targz"},
        {"abcdef", std::nullopt},
        {"a/b", std::nullopt},
        {".", std::nullopt},
        {"QMB1", std::nullopt},
        {".bin", std::nullopt},
        {"part", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        // Beyond the length rule: anything but letters and digits is refused,
        // since the result becomes part of a file name.
        {"..", std::nullopt},
        {"a b", std::nullopt},
        {"a\\b", std::nullopt},
        {"\xC3\xA9t\xC3\xA9", std::nullopt},
        {".x:y", std::nullopt},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(normalizeMediaExtension(in), want) << in.value_or("<null>").toStdString();
    }
}

// This rule is wider than normalisation: it takes capitals and up to eight characters, so
// "ABCDEF12" passes and the nine of "ABCDEF123" do not. Dots are refused here, not dropped.
TEST(MediaFileTypes, SafeExtensionRule) {
    EXPECT_TRUE(isSafeFileExtension("mkv"));
    EXPECT_TRUE(isSafeFileExtension("ABCDEF12"));
    EXPECT_FALSE(isSafeFileExtension("ABCDEF123"));
    EXPECT_FALSE(isSafeFileExtension(""));
    EXPECT_FALSE(isSafeFileExtension("../x"));
    EXPECT_FALSE(isSafeFileExtension("a.b"));
}

TEST(MediaFileTypes, ExtensionForMime) {
    // Case is ignored, but the rest must match in full: "image/jpeg; q=1" gives nothing because of
    // its parameter.
    const QList<QPair<Opt, Opt>> cases{
        {"image/jpeg", "jpg"},        {"IMAGE/PNG", "png"},       {"video/quicktime", "mov"},
        {"video/x-matroska", "mkv"},  {"video/x-msvideo", "avi"}, {"image/jpeg; q=1", std::nullopt},
        {"audio/mpeg", std::nullopt}, {"", std::nullopt},         {std::nullopt, std::nullopt},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(extensionForMime(in), want) << in.value_or("<null>").toStdString();
    }
}

TEST(MediaFileTypes, UrlPathExtension) {
    // Query and fragment are cut off first, then everything after the last dot is taken, even when
    // that dot belongs to a folder: "dir.v2/file" gives "v2/file". The result is raw text and must
    // be normalised before it goes into a file name.
    const QList<QPair<Opt, Opt>> cases{
        {"https://h/v/clip.mp4?thumb=a.jpg#x.png", "mp4"},
        {"https://h/dir.v2/file", "v2/file"},
        {"https://h/a/b.", std::nullopt},
        {"https://h/noext", std::nullopt},
        {"plain.name.webp", "webp"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(urlPathExtension(in), want) << in.value_or("<null>").toStdString();
    }
    // The folder's dot gives a text with "/", which normalisation refuses.
    EXPECT_EQ(normalizeMediaExtension(urlPathExtension(QString("https://h/dir.v2/file"))), std::nullopt);
}

TEST(MediaFileTypes, ResolveOrder) {
    struct Case {
        Opt def, ext, mime, url;
        QString want;
    };
    // The given extension comes first, then the MIME type, the URL, the default and at last "jpg".
    // A source that yields nothing usable is passed over: in the first row the empty extension
    // gives way to "video/quicktime", hence "mov" and not the URL's "mp4". In the last row
    // "../../x" is refused for its slashes and the URL ends in a dot, so the default "mp4"
    // remains.
    const QList<Case> cases{
        {"jpg", "", "video/quicktime", "https://h/a.mp4", "mov"},
        {"jpg", ".PNG", "video/quicktime", "https://h/a.mp4", "png"},
        {"jpg", std::nullopt, "audio/ogg", "https://h/a.webm?x=1", "webm"},
        {"mp4", std::nullopt, std::nullopt, "https://h/a", "mp4"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "jpg"},
        {"mp4", "../../x", std::nullopt, "https://h/a.sh%2F..", "mp4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveMediaExtension(c.def, c.ext, c.mime, c.url), c.want) << c.ext.value_or("<null>").toStdString();
    }
}

// Each test gets a new fixture object and with it an empty folder, so names such as "m1.jpg" can
// be used again without clashing.
class FixExtension : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, since ASSERT can only be used in functions that return void. The
        // file is flushed and closed when f goes out of scope, before the caller uses the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that cannot be opened reads as empty, so compare with content that is not empty.
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
    const QByteArray png_{"\x89PNG\r\n\x1A\nrest-of-png", 19};
};

TEST_F(FixExtension, RenamesByContent) {
    const QString jpg = write("m1.jpg", png_);
    const QString fixed = fixFileExtension(jpg);
    EXPECT_EQ(fixed, dir_.filePath("m1.png"));
    EXPECT_FALSE(QFile::exists(jpg));
    EXPECT_EQ(read(fixed), png_);

    // A name without an extension gets one added.
    const QString bare = write("m2", png_);
    EXPECT_EQ(fixFileExtension(bare), dir_.filePath("m2.png"));
}

// A file already at the target name is kept and the misnamed one is deleted. The target's content
// is not compared: "older" is not even a PNG.
TEST_F(FixExtension, ExistingTargetWinsUntouched) {
    const QString existing = write("m1.png", "older");
    const QString jpg = write("m1.jpg", png_);
    EXPECT_EQ(fixFileExtension(jpg), existing);
    EXPECT_FALSE(QFile::exists(jpg));
    EXPECT_EQ(read(existing), "older");
}

TEST_F(FixExtension, UnknownOrMatchingContentKeepsName) {
    // Two bytes are too few for a signature, so the name stays.
    const QString tiny = write("t.jpg", "ab");
    EXPECT_EQ(fixFileExtension(tiny), tiny);
    // The extension is compared without regard to case; "u.PNG" already fits its content.
    const QString upper = write("u.PNG", png_);
    EXPECT_EQ(fixFileExtension(upper), upper);
    // A path with no file behind it comes back as it was given.
    EXPECT_EQ(fixFileExtension(dir_.filePath("missing.jpg")), dir_.filePath("missing.jpg"));
}

}  // namespace
}  // namespace qv
