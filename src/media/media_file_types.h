#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qv {

// The extension that a media file's first bytes show (jpg, png, gif, webp,
// mkv, mp4, avi); only the first 16 bytes are looked at.
std::optional<QString> sniffMediaExtension(const QByteArray& bytes);
bool bytesMatchAt(const QByteArray& bytes, int offset, const char* ascii);

// An extension named by message data, lower-cased without its dot; null for
// container and unfinished-file extensions and for anything that is not
// 1 to 5 letters or digits (such a text becomes part of a file name).
std::optional<QString> normalizeMediaExtension(const std::optional<QString>& ext);
std::optional<QString> extensionForMime(const std::optional<QString>& mime);
// The text after the last "." of a URL's path (query and fragment ignored),
// not yet normalised.
std::optional<QString> urlPathExtension(const std::optional<QString>& url);
// The extension a media file is cached under before its content is known:
// the explicit extension, the MIME type, the URL, the default, then "jpg".
QString resolveMediaExtension(const std::optional<QString>& defaultExt, const std::optional<QString>& ext,
                              const std::optional<QString>& mime, const std::optional<QString>& url);

// Whether a text may stand as a file extension in a path built from
// message data: 1 to 8 ASCII letters or digits.
bool isSafeFileExtension(const QString& ext);
// Whether an extension (with or without its dot, any case) names a video.
bool isVideoExtension(const QString& ext);

// The extension the content of a file shows, or null (also when it cannot
// be read).
std::optional<QString> sniffFileExtension(const QString& path);
// Renames a file so that its extension matches its content; when a file of
// the new name exists already, this one is deleted and that one answered.
// Answers the path of the file that now holds the content.
QString fixFileExtension(const QString& path);

}  // namespace qv
