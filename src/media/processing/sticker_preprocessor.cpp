/*
 * Turns a source picture into a file that is either a byte-for-byte copy or a freshly encoded
 * square PNG. prepareNow reads the whole file, chooses by its leading bytes and writes through the
 * two helpers; an empty result means that reading, decoding, encoding or writing failed. prepare
 * runs it on a pool thread and carries an exception's text back as a value, to be logged after the
 * co_await.
 */
#include "media/processing/sticker_preprocessor.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include "core/logging/console_log_buffer.h"
#include "core/sdk/sdk_paths.h"

namespace qv {
namespace {

bool writeStickerFile(const QString& path, const QByteArray& bytes) {
    // The target is replaced at commit, so a failed write leaves no half-written sticker under the
    // final name.
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

QString stickerFileName(const QString& dir, const QByteArray& bytes, const char* ext) {
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    return dir + QStringLiteral("/sticker_") + QString::fromLatin1(digest) + QLatin1Char('.') + QLatin1String(ext);
}

}  // namespace

std::optional<QString> StickerPreprocessor::prepareNow(const QString& sourcePath, const QString& tempDirPath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = source.readAll();
    // The content decides, not the file's extension. A WebP file is a RIFF container with its type
    // at offset 8; if kept stays null, the picture goes on to be converted.
    const char* kept = nullptr;
    if (bytes.size() >= 3 && bytes.startsWith("GIF")) {
        kept = "gif";
    } else if (bytes.size() >= 12 && bytes.mid(8, 4) == "WEBP") {
        kept = "webp";
    }
    // QSaveFile creates no folders; if this fails, the open in writeStickerFile fails too.
    QDir().mkpath(tempDirPath);
    if (kept) {
        const QString path = stickerFileName(tempDirPath, bytes, kept);
        return writeStickerFile(path, bytes) ? std::optional<QString>(path) : std::nullopt;
    }
    QImage picture;
    if (!picture.loadFromData(bytes) || picture.isNull()) {
        return std::nullopt;
    }
    // 640 x 480 gives side 480, cut from x = 80, y = 0. A square smaller than kSide is enlarged.
    const int side = std::min(picture.width(), picture.height());
    const QImage square = picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side)
                              .scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!square.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    // Named after the encoded PNG, not after the source bytes.
    const QString path = stickerFileName(tempDirPath, png, "png");
    return writeStickerFile(path, png) ? std::optional<QString>(path) : std::nullopt;
}

QCoro::Task<std::optional<QString>> StickerPreprocessor::prepare(QString sourcePath) {
    const QString dir = temporaryDirectory();
    // The worker's failure is written on the UI thread, where the console
    // buffer lives.
    using Outcome = std::pair<std::optional<QString>, QString>;
    auto job = [sourcePath, dir]() -> Outcome {
        try {
            return {prepareNow(sourcePath, dir), QString()};
        } catch (const std::exception& e) {
            return {std::nullopt, QString::fromUtf8(e.what())};
        }
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(job));
    Outcome result = co_await future;
    if (!result.second.isEmpty()) {
        consoleLog(QStringLiteral("[StickerPreprocessor] worker failed: ") + result.second);
    }
    co_return std::move(result.first);
}

}  // namespace qv
