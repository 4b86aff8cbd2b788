#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace qv {

// Stops one running upload: the owner of a send keeps it under the
// message's temporary id and cancels it when the page closes. The upload
// registers the stop operation of whatever request is on the wire.
class UploadCancelToken {
public:
    void cancel() {
        cancelled_ = true;
        if (auto stop = std::exchange(stop_, {})) {
            stop();
        }
    }
    bool isCancelled() const { return cancelled_; }
    void setStop(std::function<void()> stop) { stop_ = std::move(stop); }
    void clearStop() { stop_ = {}; }

private:
    bool cancelled_ = false;
    std::function<void()> stop_;
};
using UploadCancelTokenPtr = std::shared_ptr<UploadCancelToken>;

// The outcome of a chat upload; failures are results with a message.
struct MediaUploadResult {
    bool success = false;
    std::optional<QString> url;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> objectKey;
    std::optional<qint64> fileSize;
    std::optional<QString> message;
};

// A decoded picture's size and its upload thumbnail (JPEG), when it decoded.
struct ProcessedImage {
    double width = 0;
    double height = 0;
    std::optional<QByteArray> thumbnailJpeg;
};

struct VideoDimensions {
    double width = 0;
    double height = 0;
};

using UploadProgressFn = std::function<void(double fraction)>;

// Puts the files of outgoing messages into object storage.
class MediaUploader {
public:
    virtual ~MediaUploader() = default;
    // The chat uploader: presign, the file PUT with fallback bucket, the
    // thumbnail PUT; never throws.
    virtual QCoro::Task<MediaUploadResult> upload(UploadCancelTokenPtr token, QString category, QString path,
                                                  UploadProgressFn progress, std::optional<QByteArray> thumbnail) = 0;
    // The general upload service (resend): presign and PUT with retries.
    virtual QCoro::Task<MediaUploadResult> uploadFile(QString category, QString path, UploadProgressFn progress) = 0;
};

// Pictures and videos made ready to be sent: their sizes and thumbnails.
class MediaProcessor {
public:
    virtual ~MediaProcessor() = default;
    virtual QCoro::Task<ProcessedImage> processImage(QString path) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> generateImageThumbnail(QString path) = 0;
    virtual QCoro::Task<std::pair<double, double>> getImageDimensions(QString path) = 0;
    // A JPEG frame of the video written to target; the target path, or none.
    virtual QCoro::Task<std::optional<QString>> createVideoThumbnail(QString videoPath, QString targetPath) = 0;
    virtual QCoro::Task<VideoDimensions> probeVideoDimensions(QString videoPath) = 0;
};

// The voice recorder: whether the microphone may be used (asking the user
// when ask), a start into a file (raising the recorder's error), and the
// stop (the recorded file, or none).
class VoiceCapture {
public:
    virtual ~VoiceCapture() = default;
    virtual bool microphonePermission(bool ask) = 0;
    virtual QCoro::Task<void> startVoiceRecording(QString path) = 0;
    virtual QCoro::Task<std::optional<QString>> stopVoiceRecording() = 0;
};

// The chat's media files on this device.
class LocalMediaFiles {
public:
    virtual ~LocalMediaFiles() = default;
    // The private temporary folder (thumbnails of videos, recordings).
    virtual QString temporaryFolder() = 0;
    // A sent recording is played from its local file, not fetched again.
    virtual void rememberLocalVoice(QString url, QString path) = 0;
};

// For a chat that has no media backend (a page made without its engine's
// services, a test that sends no media): every upload fails, no picture
// decodes, no thumbnail or size is found, the microphone may not be used,
// and there is no temporary folder.
class NoMediaUploader final : public MediaUploader {
public:
    QCoro::Task<MediaUploadResult> upload(UploadCancelTokenPtr token, QString category, QString path,
                                          UploadProgressFn progress, std::optional<QByteArray> thumbnail) override;
    QCoro::Task<MediaUploadResult> uploadFile(QString category, QString path, UploadProgressFn progress) override;
};

class NoMediaProcessor final : public MediaProcessor {
public:
    QCoro::Task<ProcessedImage> processImage(QString path) override;
    QCoro::Task<std::optional<QByteArray>> generateImageThumbnail(QString path) override;
    QCoro::Task<std::pair<double, double>> getImageDimensions(QString path) override;
    QCoro::Task<std::optional<QString>> createVideoThumbnail(QString videoPath, QString targetPath) override;
    QCoro::Task<VideoDimensions> probeVideoDimensions(QString videoPath) override;
};

class NoVoiceCapture final : public VoiceCapture {
public:
    bool microphonePermission(bool) override { return false; }
    QCoro::Task<void> startVoiceRecording(QString path) override;
    QCoro::Task<std::optional<QString>> stopVoiceRecording() override;
};

class NoLocalMediaFiles final : public LocalMediaFiles {
public:
    QString temporaryFolder() override { return {}; }
    void rememberLocalVoice(QString, QString) override {}
};

// What one chat's media sender and voice recorder work with, handed to
// its controller. Each is set; none() holds the null ones above.
struct ChatMediaTools {
    std::shared_ptr<MediaUploader> uploader;
    std::shared_ptr<MediaProcessor> processor;
    std::shared_ptr<VoiceCapture> voice;
    std::shared_ptr<LocalMediaFiles> files;

    static ChatMediaTools none();
};

// The toast of a failed media upload, from the failure's text (the first
// matching case-sensitive test wins).
QString uploadErrorText(const QString& errorText);

// The whole file's bytes, or none for an empty path, a missing file or a
// read error.
std::optional<QByteArray> readThumbnailBytes(const std::optional<QString>& path);

}  // namespace qv
