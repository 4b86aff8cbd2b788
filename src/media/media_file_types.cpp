/*
 * Works out which extension a media file should have, from what a message says about it or from
 * its first bytes. resolveMediaExtension chooses a name before the content is known and passes
 * given text through normalizeMediaExtension; fixFileExtension later reads the head of the stored
 * file and renames it if the content shows another type. Apart from constant tables no state is
 * kept, and only fixFileExtension changes files.
 */
#include "media/media_file_types.h"

#include <QSet>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <cstring>

namespace qv {

// Bytes too short for the text count as no match: "WEBP" at offset 8 needs at least 12 bytes. The
// length comes from strlen, so the text cannot contain a zero byte.
bool bytesMatchAt(const QByteArray& bytes, int offset, const char* ascii) {
    const auto len = static_cast<qsizetype>(std::strlen(ascii));
    if (offset < 0 || bytes.size() < offset + len) {
        return false;
    }
    return std::memcmp(bytes.constData() + offset, ascii, static_cast<size_t>(len)) == 0;
}

std::optional<QString> sniffMediaExtension(const QByteArray& all) {
    const QByteArray b = all.left(16);
    if (b.startsWith("\xFF\xD8\xFF")) {
        return QStringLiteral("jpg");
    }
    if (b.startsWith("\x89PNG\r\n\x1A\n")) {
        return QStringLiteral("png");
    }
    if (b.size() >= 6 && b.startsWith("GIF8") && (b[4] == '7' || b[4] == '9') && b[5] == 'a') {
        return QStringLiteral("gif");
    }
    // WebP and AVI share the RIFF start; bytes 4 to 7 hold a size, so the kind is read from byte
    // 8.
    if (bytesMatchAt(b, 0, "RIFF") && bytesMatchAt(b, 8, "WEBP")) {
        return QStringLiteral("webp");
    }
    if (b.startsWith("\x1A\x45\xDF\xA3")) {
        return QStringLiteral("mkv");
    }
    // The first four bytes are the box size. The brand after "ftyp" is not looked at, so a
    // QuickTime file with this box is answered as mp4 too.
    if (bytesMatchAt(b, 4, "ftyp")) {
        return QStringLiteral("mp4");
    }
    if (bytesMatchAt(b, 0, "RIFF") && bytesMatchAt(b, 8, "AVI")) {
        return QStringLiteral("avi");
    }
    return std::nullopt;
}

bool isSafeFileExtension(const QString& ext) {
    if (ext.isEmpty() || ext.size() > 8) {
        return false;
    }
    for (const QChar c : ext) {
        const char16_t u = c.unicode();
        // Compared by code unit, so letters outside ASCII are refused, which QChar::isLetter would
        // accept.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::optional<QString> normalizeMediaExtension(const std::optional<QString>& ext) {
    if (!ext || ext->isEmpty()) {
        return std::nullopt;
    }
    QString s = *ext;
    // Only the first dot goes: ".JPG" becomes "jpg", while "a.b.c" becomes "ab.c" and is refused
    // below for its second dot.
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        s.remove(dot, 1);
    }
    s = s.toLower();
    if (s.isEmpty() || s == QLatin1String("bin") || s == QLatin1String("qmb1") || s == QLatin1String("part") ||
        s.size() > 5) {
        return std::nullopt;
    }
    // Beyond refusing "/", anything but letters and digits is refused: the
    // result becomes part of a file name.
    if (!isSafeFileExtension(s)) {
        return std::nullopt;
    }
    return s;
}

std::optional<QString> extensionForMime(const std::optional<QString>& mime) {
    static const QHash<QString, QString> table{
        {QStringLiteral("image/jpeg"), QStringLiteral("jpg")},
        {QStringLiteral("image/jpg"), QStringLiteral("jpg")},
        {QStringLiteral("image/png"), QStringLiteral("png")},
        {QStringLiteral("image/gif"), QStringLiteral("gif")},
        {QStringLiteral("image/webp"), QStringLiteral("webp")},
        {QStringLiteral("video/mp4"), QStringLiteral("mp4")},
        {QStringLiteral("video/quicktime"), QStringLiteral("mov")},
        {QStringLiteral("video/x-matroska"), QStringLiteral("mkv")},
        {QStringLiteral("video/webm"), QStringLiteral("webm")},
        {QStringLiteral("video/x-msvideo"), QStringLiteral("avi")},
    };
    if (!mime || mime->isEmpty()) {
        return std::nullopt;
    }
    // The whole text must match, so a type with parameters, such as "image/png; q=1", is not
    // found.
    const auto it = table.constFind(mime->toLower());
    if (it == table.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<QString> urlPathExtension(const std::optional<QString>& url) {
    if (!url || url->isEmpty()) {
        return std::nullopt;
    }
    // Text that does not parse as a URL, or has no path, is searched as it stands. A dot in a
    // folder counts as well: "/v1.2/pic" gives "2/pic", which normalizeMediaExtension refuses for
    // its slash.
    QString s = *url;
    const QUrl parsed(*url);
    if (parsed.isValid() && !parsed.path().isEmpty()) {
        s = parsed.path();
    }
    const qsizetype i = s.lastIndexOf(QLatin1Char('.'));
    if (i < 0 || i == s.size() - 1) {
        return std::nullopt;
    }
    return s.mid(i + 1);
}

// An unusable value falls through to the next source: ext "bin" with MIME type "video/mp4" gives
// "mp4". The MIME result needs no normalising, as it comes from the fixed table.
QString resolveMediaExtension(const std::optional<QString>& defaultExt, const std::optional<QString>& ext,
                              const std::optional<QString>& mime, const std::optional<QString>& url) {
    if (auto e = normalizeMediaExtension(ext)) {
        return *e;
    }
    if (auto e = extensionForMime(mime)) {
        return *e;
    }
    if (auto e = normalizeMediaExtension(urlPathExtension(url))) {
        return *e;
    }
    if (auto e = normalizeMediaExtension(defaultExt)) {
        return *e;
    }
    return QStringLiteral("jpg");
}

std::optional<QString> sniffFileExtension(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray head = f.read(16);
    return sniffMediaExtension(head);
}

// The old path is answered when the file is missing, its content is not recognised or the rename
// fails.
QString fixFileExtension(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return path;
    }
    const std::optional<QString> sniffed = sniffFileExtension(path);
    if (!sniffed) {
        return path;
    }
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Lower-cased for the comparison only: "a.JPG" with JPEG content keeps its name, while
    // "a.jpeg" becomes "a.jpg".
    const QString current = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
    if (current == *sniffed) {
        return path;
    }
    const QString base = dot >= 0 ? name.left(dot) : name;
    const QString newPath = info.dir().filePath(base + QLatin1Char('.') + *sniffed);
    if (QFileInfo::exists(newPath)) {
        QFile::remove(path);
        return newPath;
    }
    if (!QFile::rename(path, newPath)) {
        return path;
    }
    return newPath;
}

bool isVideoExtension(const QString& ext) {
    static const QSet<QString> kinds{"mp4", "m4v", "mov", "mkv",  "webm", "avi",
                                     "3gp", "flv", "wmv", "mpeg", "mpg",  "ts"};
    QString e = ext.trimmed().toLower();
    if (e.startsWith(QLatin1Char('.'))) {
        e = e.mid(1);
    }
    return kinds.contains(e);
}

}  // namespace qv
