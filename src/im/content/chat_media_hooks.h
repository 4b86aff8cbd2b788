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

// What the chat's media roads need of the layers above the messaging core:
// the uploaders (object storage) and the media processing (picture codec,
// video thumbnailer and player). The composition root fills the slot; a
// member left empty fails its road (a failed upload, an undecodable
// picture, no thumbnail).
struct ChatMediaHooks {
    // The chat uploader: presign, the file PUT with fallback bucket, the
    // thumbnail PUT; never throws.
    std::function<QCoro::Task<MediaUploadResult>(UploadCancelTokenPtr token, QString category, QString path,
                                                 UploadProgressFn progress, std::optional<QByteArray> thumbnail)>
        upload;
    // The general upload service (resend): presign and PUT with retries.
    std::function<QCoro::Task<MediaUploadResult>(QString category, QString path, UploadProgressFn progress)> uploadFile;
    std::function<QCoro::Task<ProcessedImage>(QString path)> processImage;
    std::function<QCoro::Task<std::optional<QByteArray>>(QString path)> generateImageThumbnail;
    std::function<QCoro::Task<std::pair<double, double>>(QString path)> getImageDimensions;
    // A JPEG frame of the video written to target; the target path, or none.
    std::function<QCoro::Task<std::optional<QString>>(QString videoPath, QString targetPath)> createVideoThumbnail;
    std::function<QCoro::Task<VideoDimensions>(QString videoPath)> probeVideoDimensions;
    // The private temporary folder (thumbnails of videos, recordings).
    std::function<QString()> temporaryFolder;
    // The voice recorder: whether the microphone may be used (asking the
    // user when ask), a start into a file (raising the recorder's error),
    // and the stop (the recorded file, or none).
    std::function<bool(bool ask)> microphonePermission;
    std::function<QCoro::Task<void>(QString path)> startVoiceRecording;
    std::function<QCoro::Task<std::optional<QString>>()> stopVoiceRecording;
    // A sent recording is played from its local file, not fetched again.
    std::function<void(QString url, QString path)> rememberLocalVoice;

    static std::optional<ChatMediaHooks>& slot();
    static ChatMediaHooks current();
};

// The toast of a failed media upload, from the failure's text (the first
// matching case-sensitive test wins).
QString uploadErrorText(const QString& errorText);

// The whole file's bytes, or none for an empty path, a missing file or a
// read error.
std::optional<QByteArray> readThumbnailBytes(const std::optional<QString>& path);

}  // namespace qv
