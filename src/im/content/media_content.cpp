/*
 * Sorts picked media by file ending and MIME type, and reads media details out of message content.
 * Several lookups turn an extension, file name or category into a MIME type or folder name; they
 * differ in which endings they know and in what an unknown one gives. The size and thumbnail
 * readers both decode the message through mediaContentJson and return nothing when the content
 * does not fit. The rest makes the upload and error texts. Nothing is kept between calls except
 * constant tables.
 */
#include "im/content/media_content.h"

#include <QFileInfo>
#include <QUuid>
#include <cmath>

#include "im/content/content_types.h"

namespace qv {
namespace {

// The caller must pass lower-case text, since the comparison is case-sensitive.
bool endsWithAny(const QString& lowered, std::initializer_list<const char*> suffixes) {
    for (const char* s : suffixes) {
        if (lowered.endsWith(QLatin1String(s))) {
            return true;
        }
    }
    return false;
}

bool isPositiveNumber(const QVariant& v, double* out) {
    const int t = v.typeId();
    if (t != QMetaType::Int && t != QMetaType::LongLong && t != QMetaType::Double && t != QMetaType::UInt &&
        t != QMetaType::ULongLong) {
        return false;
    }
    const double d = v.toDouble();
    if (!std::isfinite(d) || d <= 0) {
        return false;
    }
    *out = d;
    return true;
}

}  // namespace

// Reads the size from disk at the time of the call; a file that does not exist gives 0. A given
// name is taken as it is, even when empty.
PickedMedia PickedMedia::fromPath(const QString& path, std::optional<QString> mimeType, MediaSource source,
                                  std::optional<QString> name) {
    PickedMedia media;
    media.path = path;
    media.mimeType = std::move(mimeType);
    media.source = source;
    media.size = QFileInfo(path).size();
    if (name) {
        media.name = *name;
    } else {
        // Cuts at the last slash and then at the last backslash, so both path styles work:
        // "C:\a/b\c.png" becomes "b\c.png" and then "c.png". Without a separator the whole path is
        // the name.
        QString last = path.mid(path.lastIndexOf(u'/') + 1);
        media.name = last.mid(last.lastIndexOf(u'\\') + 1);
    }
    return media;
}

bool isImageFile(const QString& path) {
    return endsWithAny(path.toLower(), {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic", ".heif"});
}

bool isVideoPath(const QString& path) {
    return endsWithAny(path.toLower(), {".mp4", ".mov", ".avi", ".mkv", ".m4v", ".3gp"});
}

// A MIME type starting with "video" decides at once. Any other type, or none, leaves the decision
// to the path's ending.
bool isVideoFile(const PickedMedia& media) {
    if (media.mimeType && media.mimeType->startsWith(QLatin1String("video"))) {
        return true;
    }
    return endsWithAny(media.path.toLower(), {".mp4", ".mov", ".m4v", ".avi", ".mkv", ".3gp"});
}

bool isHeicFile(const QString& path) { return endsWithAny(path.toLower(), {".heic", ".heif"}); }

QString heicPasteRefusalText() {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows 桌面暂不支持直接粘贴 HEIC/HEIF，请先转成 JPG/PNG");
#else
    return QStringLiteral("Linux 桌面暂不支持直接粘贴 HEIC/HEIF，请先转成 JPG/PNG");
#endif
}

QString fileExtensionOf(const QString& path) {
    // The folder part goes first, so that a dot in a folder name is not taken for the extension's:
    // "dir.d/file" gives an empty string.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(cut + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading or trailing dot starts no extension: ".profile" and "name." give an empty string,
    // while "a.tar.GZ" gives "gz".
    if (dot <= 0 || dot == name.size() - 1) {
        return QString();
    }
    return name.mid(dot + 1).toLower();
}

// Expects the form fileExtensionOf returns, lower case without the dot. Unknown and empty
// extensions get the general binary type.
QString mimeTypeForExtension(const QString& extension) {
    static const QHash<QString, QString> table{
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"heic", "image/heic"},
        {"heif", "image/heif"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"avi", "video/x-msvideo"},
        {"mkv", "video/x-matroska"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},
        {"wav", "audio/wav"},
        {"pdf", "application/pdf"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"zip", "application/zip"},
        {"rar", "application/x-rar-compressed"},
    };
    return table.value(extension, QStringLiteral("application/octet-stream"));
}

// Knows image and video endings only. Other names give nothing instead of a general type, so the
// caller can tell that the type is unknown.
std::optional<QString> mimeTypeForFileName(const QString& name) {
    static const std::pair<const char*, const char*> table[] = {
        {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},     {".png", "image/png"},       {".gif", "image/gif"},
        {".webp", "image/webp"}, {".bmp", "image/bmp"},       {".heic", "image/heic"},     {".heif", "image/heif"},
        {".mp4", "video/mp4"},   {".mov", "video/quicktime"}, {".avi", "video/x-msvideo"}, {".mkv", "video/x-matroska"},
        {".m4v", "video/x-m4v"}, {".3gp", "video/3gpp"},
    };
    const QString lowered = name.toLower();
    for (const auto& [suffix, type] : table) {
        if (lowered.endsWith(QLatin1String(suffix))) {
            return QString::fromLatin1(type);
        }
    }
    return std::nullopt;
}

std::optional<QString> mediaContentMimeType(const QString& path, bool isVideo) {
    static const QHash<QString, QString> table{
        {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},     {"png", "image/png"},        {"gif", "image/gif"},
        {"webp", "image/webp"},     {"heic", "image/heic"},     {"heif", "image/heif"},      {"mp4", "video/mp4"},
        {"mov", "video/quicktime"}, {"avi", "video/x-msvideo"}, {"mkv", "video/x-matroska"}, {"webm", "video/webm"},
        {"3gp", "video/3gpp"},      {"m4v", "video/x-m4v"},     {"flv", "video/x-flv"},      {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},       {"aac", "audio/aac"},       {"wav", "audio/wav"},
    };
    const QString lowered = path.toLower();
    const qsizetype dot = lowered.lastIndexOf(u'.');
    // The key is all that follows the last dot, folders included: "a.b/clip" gives "b/clip", which
    // matches no entry and takes the fallback below.
    const QString key = dot < 0 ? QString() : lowered.mid(dot + 1);
    const auto it = table.constFind(key);
    if (it != table.constEnd()) {
        return *it;
    }
    // The video flag matters only for unknown extensions; "x.jpg" stays image/jpeg even when it is
    // set.
    return isVideo ? std::optional<QString>(QStringLiteral("video/mp4")) : std::nullopt;
}

QString folderForCategory(const QString& category) {
    static const QHash<QString, QString> table{
        {"image", "images"},
        {"photo", "images"},
        {"photos", "images"},
        {"video", "videos"},
        {"file", "files"},
        {"voice", "audio"},
        {"voices", "audio"},
        {"avatar", "avatars"},
        {"sticker", "stickers"},
        {"moment_image", "moment_images"},
        {"moment_video", "moment_videos"},
        {"feedback_image", "feedback_images"},
    };
    const QString key = category.trimmed().toLower();
    // A category without an entry names its own folder after trimming and lowering: " Photos "
    // gives "images", "Docs" gives "docs".
    return table.value(key, key);
}

// A random UUID of 36 characters, with hyphens and without braces.
QString generateUuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// Expects the extension without its dot, which the text adds itself.
QString imageDecodeErrorText(const QString& extension) {
    if (extension.isEmpty()) {
        return QStringLiteral("图片解析失败，请确认图片格式受支持后再重试");
    }
    return QStringLiteral("无法解析 .") + extension + QStringLiteral(" 图片，请转成 JPG/PNG 后重试");
}

std::optional<QVariantMap> mediaContentJson(const QVariantMap& message) {
    return decodeContentMap(contentOfMessage(message));
}

// Gives both sides or nothing: width 640 with height 0 yields no size. The map is tested first, as
// the reads after it need one.
std::optional<std::pair<double, double>> mediaContentSize(const QVariantMap& message) {
    const auto map = mediaContentJson(message);
    double w = 0;
    double h = 0;
    if (!map || !isPositiveNumber(map->value(QStringLiteral("width")), &w) ||
        !isPositiveNumber(map->value(QStringLiteral("height")), &h)) {
        return std::nullopt;
    }
    return std::pair{w, h};
}

std::optional<QString> videoThumbnailUrl(const QVariantMap& message) {
    const auto map = mediaContentJson(message);
    if (!map) {
        return std::nullopt;
    }
    // The order is the preference. An empty or non-string "thumbnail" is passed over and the next
    // key is tried.
    for (const char* key : {"thumbnail", "thumbnailUrl", "proxyThumbUrl"}) {
        const QVariant v = map->value(QLatin1String(key));
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) {
            return v.toString();
        }
    }
    return std::nullopt;
}

bool showsUploadOverlay(const QVariantMap& message) {
    const QVariant v = message.value(QStringLiteral("uploadProgress"));
    // Strings and bools can convert to double, so they are ruled out by type; a missing key gives
    // a null value and no overlay.
    if (v.isNull() || !v.canConvert<double>() || v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Bool) {
        return false;
    }
    const double p = v.toDouble();
    // 0.4 shows the overlay and 1 hides it. A NaN or infinite progress shows none.
    return std::isfinite(p) ? p < 1.0 : false;
}

QString uploadPercentText(double progress) {
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (!std::isfinite(progress)) {
        progress = 0;
    }
    const double clamped = std::clamp(progress * 100.0, 0.0, 100.0);
    // The cast cuts the fraction off: 0.999 gives "99%", so "100%" waits for full progress. The
    // clamp turns 1.2 into "100%" and -0.1 into "0%".
    return QString::number(static_cast<int>(clamped)) + u'%';
}

}  // namespace qv
