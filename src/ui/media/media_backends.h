#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "media/asr_service.h"

namespace qv {
class MediaDownloader;
class MediaTransferService;
class OssFailbackImageCache;
class SaveFileDialog;
class TranscriptStore;
class VideoPlayer;
class VoicePlayer;
}  // namespace qv

namespace qv::ui {

// What the viewers, the voice bubbles and the file page play, save,
// download and transcribe with. Each answer left at its default (null, none)
// means the process's own: the engine's player, a transfer service of the
// platform's folders, the shared downloader and picture cache, the voice
// player, transcript store and speech-to-text service, no save dialog.
class MediaBackends {
public:
    virtual ~MediaBackends() = default;
    virtual MediaTransferService* transfer() { return nullptr; }
    virtual std::unique_ptr<VideoPlayer> createVideoPlayer();
    // Where pictures of the photo viewer come from (a chat's enciphered
    // pictures).
    virtual MediaDownloader* downloader() { return nullptr; }
    virtual OssFailbackImageCache* imageCache() { return nullptr; }
    virtual VoicePlayer* voicePlayer() { return nullptr; }
    virtual TranscriptStore* transcripts() { return nullptr; }
    virtual std::optional<AsrService> asr() { return std::nullopt; }
    // Where a viewer's save goes when there is no Downloads folder.
    virtual SaveFileDialog* saveDialog() { return nullptr; }
    // Received copies (the documents folder's "received" tree) are kept
    // under this size, the file opened least recently going first.
    virtual qint64 receivedFilesMaxBytes() { return 4LL * 1024 * 1024 * 1024; }
    // A file page's failure told: false leaves it to the window's toast.
    virtual bool showFileError(const QString& text) {
        Q_UNUSED(text);
        return false;
    }
};

}  // namespace qv::ui
