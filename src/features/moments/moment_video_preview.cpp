#include "features/moments/moment_video_preview.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "media/mpv_video_player.h"
#include "media/video_playback.h"

namespace qv {
namespace {

MomentVideoPreview::SessionFactory& momentVideoSessionFactory() {
    static MomentVideoPreview::SessionFactory factory;
    return factory;
}

QCoro::Task<std::unique_ptr<VideoPlayer>> makeMomentVideoSession() { co_return std::make_unique<MpvVideoPlayer>(); }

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

void MomentVideoPreview::setSessionFactory(SessionFactory factory) { momentVideoSessionFactory() = std::move(factory); }

QObject* MomentVideoPreview::previewState() const { return state_.get(); }

void MomentVideoPreview::setUrl(const QString& url) {
    if (state_ || url.isEmpty()) return;
    url_ = url;
    MediaPreviewPageState::Deps deps;
    const SessionFactory& factory = momentVideoSessionFactory();
    deps.createSession = factory ? factory : SessionFactory(makeMomentVideoSession);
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
