#include "features/moments/moment_video_preview.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "media/mpv_video_player.h"
#include "media/video_playback.h"
#include "ui/kit/page_services.h"
#include "ui/media/media_backends.h"

namespace qv {
namespace {

QCoro::Task<std::unique_ptr<VideoPlayer>> makeMomentVideoSession(std::shared_ptr<ui::MediaBackends> media) {
    std::unique_ptr<VideoPlayer> player = media ? media->createVideoPlayer() : nullptr;
    if (!player) player = std::make_unique<MpvVideoPlayer>();
    co_return player;
}

QString momentVideoToastType(MediaPreviewPageState::ToastKind kind) {
    switch (kind) {
        case MediaPreviewPageState::ToastKind::success:
            return QStringLiteral("success");
        case MediaPreviewPageState::ToastKind::warning:
            return QStringLiteral("warning");
        case MediaPreviewPageState::ToastKind::error:
            return QStringLiteral("error");
        case MediaPreviewPageState::ToastKind::info:
            break;
    }
    return QStringLiteral("info");
}

}  // namespace

MomentVideoPreview::MomentVideoPreview(QObject* parent) : QObject(parent) {}

MomentVideoPreview::~MomentVideoPreview() {
    if (state_) state_->close();
}

QObject* MomentVideoPreview::previewState() const { return state_.get(); }

void MomentVideoPreview::setUrl(const QString& url) {
    if (state_ || url.isEmpty()) return;
    url_ = url;
    MediaPreviewPageState::Deps deps;
    deps.createSession = [media = ui::serviceOf(&ui::PageServices::media, nullptr, this)] {
        return makeMomentVideoSession(media);
    };
    QPointer<MomentVideoPreview> self(this);
    deps.toast = [self](const QString& text, MediaPreviewPageState::ToastKind kind) {
        if (self) Q_EMIT self->toastRequested(text, momentVideoToastType(kind));
    };
    // A post's video is always a server address: no local file plays.
    state_ = std::make_unique<MediaPreviewPageState>(url, std::move(deps));
    Q_EMIT urlChanged();
    spawn(state_->initVideo(), QStringLiteral("moment video"));
}

}  // namespace qv
