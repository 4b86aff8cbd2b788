#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace qv {

// The largest file a file message may carry (20 GiB); exactly this is accepted.
inline constexpr qint64 MAX_FILE_SEND_BYTES = 21474836480LL;

enum class MediaSource { gallery, file };

// One picked, pasted or dropped file on its way to a send road.
struct PickedMedia {
    QString path;
    QString name;
    qint64 size = 0;
    std::optional<QString> mimeType;
    MediaSource source = MediaSource::file;

    // size is the file's current length (0 when it cannot be read); name is
    // the given one, else the last segment of the path ("/" or "\\").
    static PickedMedia fromPath(const QString& path, std::optional<QString> mimeType, MediaSource source,
                                std::optional<QString> name = std::nullopt);
};

// Classification of local paths by suffix, case-insensitive.
bool isImageFile(const QString& path);
bool isVideoPath(const QString& path);
// The MIME test is case-sensitive ("video..."); the suffix test is not.
bool isVideoFile(const PickedMedia& media);
bool isHeicFile(const QString& path);
// Why a pasted or dropped HEIC/HEIF picture is refused, naming the platform
// the client runs on.
QString heicPasteRefusalText();

// The lower-cased extension of the last path segment; "" when the segment
// has no ".", begins with its only ".", or ends with ".".
QString fileExtensionOf(const QString& path);

// The content type of an upload, by extension (lower-cased by the caller).
QString mimeTypeForExtension(const QString& extension);
// The type of a pasted or dropped file, by name; none when unknown.
std::optional<QString> mimeTypeForFileName(const QString& name);
// The "mime" key of a media content; looks at the text after the last "."
// of the whole path. Unknown: "video/mp4" for a video, none otherwise.
std::optional<QString> mediaContentMimeType(const QString& path, bool isVideo);

// The storage folder of an upload category.
QString folderForCategory(const QString& category);

// A random version-4 UUID in canonical lower-case form.
QString generateUuidV4();

// The toast for a picture that could not be decoded.
QString imageDecodeErrorText(const QString& extension);

// Readers of picture and video contents ("content", else "text"). None
// throws; each answers nothing where the content does not fit.
std::optional<QVariantMap> mediaContentJson(const QVariantMap& message);
std::optional<std::pair<double, double>> mediaContentSize(const QVariantMap& message);
std::optional<QString> videoThumbnailUrl(const QVariantMap& message);

// The upload overlay: shown while "uploadProgress" is a number below 1.
bool showsUploadOverlay(const QVariantMap& message);
// The overlay's text: the progress as a whole percentage, clamped to 0..100.
QString uploadPercentText(double progress);

}  // namespace qv
