/*
 * Supplies the null media tools, which answer without touching a file or the network, plus two
 * helpers for upload error texts and thumbnail bytes. Their failures come back as empty or
 * unsuccessful results, except that starting a voice recording raises an error. none() bundles one
 * of each, so none of the four pointers it returns is null.
 */
#include "im/content/chat_media.h"

#include <QFile>
#include <stdexcept>

#include "core/logging/console_log_buffer.h"

namespace qv {

namespace {

MediaUploadResult unavailableUpload() {
    MediaUploadResult none;
    none.message = QStringLiteral("上传不可用");
    return none;
}

}  // namespace

QCoro::Task<MediaUploadResult> NoMediaUploader::upload(UploadCancelTokenPtr, QString, QString, UploadProgressFn,
                                                       std::optional<QByteArray>) {
    co_return unavailableUpload();
}

QCoro::Task<MediaUploadResult> NoMediaUploader::uploadFile(QString, QString, UploadProgressFn) {
    co_return unavailableUpload();
}

QCoro::Task<ProcessedImage> NoMediaProcessor::processImage(QString) { co_return ProcessedImage{}; }

QCoro::Task<std::optional<QByteArray>> NoMediaProcessor::generateImageThumbnail(QString) { co_return std::nullopt; }

QCoro::Task<std::pair<double, double>> NoMediaProcessor::getImageDimensions(QString) {
    co_return std::pair<double, double>{0, 0};
}

QCoro::Task<std::optional<QString>> NoMediaProcessor::createVideoThumbnail(QString, QString) { co_return std::nullopt; }

QCoro::Task<VideoDimensions> NoMediaProcessor::probeVideoDimensions(QString) { co_return VideoDimensions{}; }

QCoro::Task<void> NoVoiceCapture::startVoiceRecording(QString) {
    throw std::runtime_error("no voice recorder");
    // Not reached, but its presence makes the function a coroutine: the error is kept in the
    // returned task and rises when that is awaited.
    co_return;
}

QCoro::Task<std::optional<QString>> NoVoiceCapture::stopVoiceRecording() { co_return std::nullopt; }

ChatMediaTools ChatMediaTools::none() {
    return {std::make_shared<NoMediaUploader>(), std::make_shared<NoMediaProcessor>(),
            std::make_shared<NoVoiceCapture>(), std::make_shared<NoLocalMediaFiles>()};
}

QString uploadErrorText(const QString& text) {
    // The order settles texts that match twice: "network timeout" gives the network toast, not the
    // time-out one. "Timeout" with a capital T matches no test and gets the general text.
    if (text.contains(QLatin1String("exceeds limit")) || text.contains(QLatin1String("size"))) {
        return QStringLiteral("文件大小超过限制，请压缩后重新发送");
    }
    if (text.contains(QLatin1String("network")) || text.contains(QLatin1String("SocketException"))) {
        return QStringLiteral("网络连接失败，请检查网络后重试");
    }
    if (text.contains(QLatin1String("timeout"))) {
        return QStringLiteral("上传超时，请稍后重试");
    }
    return QStringLiteral("上传失败，请稍后重试");
}

std::optional<QByteArray> readThumbnailBytes(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        consoleLog(QStringLiteral("[MediaProcessingService] read thumbnail bytes failed: ") + file.errorString());
        return std::nullopt;
    }
    // An existing but empty file gives an empty byte array, which is not the same as none.
    return file.readAll();
}

}  // namespace qv
