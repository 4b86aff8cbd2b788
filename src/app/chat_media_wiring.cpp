/*
 * Fills a set of page services with the objects through which chat pages upload, process, record
 * and locate media. The three adapters defined here hold no state: each call is passed on to a
 * free function, a static function or a process-wide object. Services filled for several engines
 * therefore get adapters of their own but reach the same voice recorder.
 */
#include "app/chat_media_wiring.h"

#include "core/sdk/sdk_paths.h"
#include "im/content/chat_media.h"
#include "media/chat_media_uploader.h"
#include "media/mpv_voice_adapter.h"
#include "media/processing/media_processing_service.h"
#include "media/processing/voice_recorder.h"
#include "media/video_size_probe.h"
#include "media/video_thumbnailer.h"
#include "media/voice_player.h"
#include "ui/kit/page_services.h"

namespace qv::app {
namespace {

// The picture codec of the media processing, the engine's video
// thumbnailer and its player's size probe.
class DesktopMediaProcessor final : public MediaProcessor {
public:
    // Like the other overrides of this class, this one is no coroutine: it hands back the
    // service's own task, so the processor itself is not needed while that task runs.
    QCoro::Task<ProcessedImage> processImage(QString path) override {
        return MediaProcessingService::processImage(std::move(path));
    }
    QCoro::Task<std::optional<QByteArray>> generateImageThumbnail(QString path) override {
        return MediaProcessingService::generateImageThumbnail(std::move(path));
    }
    QCoro::Task<std::pair<double, double>> getImageDimensions(QString path) override {
        return MediaProcessingService::getImageDimensions(std::move(path));
    }
    QCoro::Task<std::optional<QString>> createVideoThumbnail(QString videoPath, QString targetPath) override {
        // The qv:: prefix matters here and in probeVideoDimensions: without it the name would find
        // this member first and the call would recurse without end.
        return qv::createVideoThumbnail(std::move(videoPath), std::move(targetPath));
    }
    QCoro::Task<VideoDimensions> probeVideoDimensions(QString videoPath) override {
        return qv::probeVideoDimensions(std::move(videoPath));
    }
};

// Keeps no record of a running capture; permission and start both go to the one VoiceRecorder
// instance, whichever adapter object is asked.
class ProcessVoiceCapture final : public VoiceCapture {
public:
    bool microphonePermission(bool ask) override { return VoiceRecorder::instance().hasMicrophonePermission(ask); }
    QCoro::Task<void> startVoiceRecording(QString path) override {
        return VoiceRecorder::instance().start(std::move(path));
    }
    QCoro::Task<std::optional<QString>> stopVoiceRecording() override { return stopVoiceRecorder(); }
};

// The SDK's temporary folder; the voice player plays a sent recording from
// its file.
class SdkLocalMediaFiles final : public LocalMediaFiles {
public:
    QString temporaryFolder() override { return temporaryDirectory(); }
    void rememberLocalVoice(QString url, QString path) override { defaultVoicePlayer().rememberLocalFile(url, path); }
};

}  // namespace

// Assigns all four members, replacing what they held before.
void installChatMedia(ui::PageServices& services) {
    services.uploads = std::make_shared<ObjectStorageMediaUploader>();
    services.mediaProcessing = std::make_shared<DesktopMediaProcessor>();
    services.voiceCapture = std::make_shared<ProcessVoiceCapture>();
    services.localMedia = std::make_shared<SdkLocalMediaFiles>();
}

}  // namespace qv::app
