#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace qv {

// The QR code of a text (error correction L, the version the length
// needs), square modules without gaps on white with a quiet border of
// `border` modules; a null image when the text cannot be encoded.
QImage renderQrCode(const QString& text, int moduleSize = 8, int border = 10);
QByteArray encodePng(const QImage& image);
// Writes "<name>.png" (".png" added unless present) into the user's
// downloads folder, else the private temporary folder; the full path, or
// nothing when it could not be written. The name is reduced to a safe base
// name first.
std::optional<QString> savePngToDownloads(const QByteArray& png, const QString& name);

}  // namespace qv
