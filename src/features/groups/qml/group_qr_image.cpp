/*
 * Encodes text with libqrencode into a grayscale image, turns images into PNG bytes and writes
 * those bytes to a file. The three steps are independent, and each reports failure by an empty
 * result: a null image, empty bytes or no path.
 */
#include "features/groups/qml/group_qr_image.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <qrencode.h>

#include "core/sdk/sdk_paths.h"

namespace qv {

QImage renderQrCode(const QString& text, int moduleSize, int border) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits. The text is read as a C
    // string, so it ends at the first NUL.
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L);
    if (!code) return {};
    const int width = code->width;
    const int side = (width + 2 * border) * moduleSize;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only the lowest bit of a module byte says dark or light; the other bits describe its
            // role in the symbol.
            if (!(code->data[y * width + x] & 1)) continue;
            for (int dy = 0; dy < moduleSize; ++dy) {
                // Rows may be padded, so each is fetched through scanLine(). With the defaults the
                // first module starts at pixel 80 both ways.
                uchar* line = image.scanLine((y + border) * moduleSize + dy);
                for (int dx = 0; dx < moduleSize; ++dx) line[(x + border) * moduleSize + dx] = 0;
            }
        }
    }
    QRcode_free(code);
    return image;
}

QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

std::optional<QString> savePngToDownloads(const QByteArray& png, const QString& name) {
    // Drops any folder part, so "a/b" becomes "b.png".
    QString base = QFileInfo(name).fileName();
    base.remove(QLatin1Char('\\'));
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) return std::nullopt;
    if (!base.endsWith(QLatin1String(".png"))) base += QStringLiteral(".png");
    QString folder = qEnvironmentVariableIsSet("QUORVANE_HOME")
                         ? QString()
                         : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) folder = temporaryDirectory();
    if (!QDir().mkpath(folder)) return std::nullopt;
    const QString path = QDir(folder).filePath(base);
    // QSaveFile replaces the target only on commit(), so a failed write leaves an existing file as
    // it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) return std::nullopt;
    return path;
}

}  // namespace qv
