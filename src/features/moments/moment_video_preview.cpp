/*
 * Plays one post's video by building a page state around its address and relaying that state's
 * toasts as a signal of the preview object. setUrl does the work: it hands players, files and
 * toasts to the state, announces the change, then starts the video as a spawned task. Until it has
 * run with a non-empty address, previewState answers null.
 */
#include "features/moments/moment_video_preview.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "media/video_playback.h"
#include "ui/kit/page_services.h"
#include "ui/media/backend_video_players.h"

namespace qv {
namespace {

QString momentVideoToastType(VideoToastKind kind) {
    switch (kind) {
        case VideoToastKind::success:
            return QStringLiteral("success");
        case VideoToastKind::warning:
            return QStringLiteral("warning");
        case VideoToastKind::error:
            return QStringLiteral("error");
        case VideoToastKind::info:
            break;
    }
    return QStringLiteral("info");
}

// The preview's toasts go to the page, as the preview's own signal.
class PreviewToasts final : public VideoToasts {
public:
    explicit PreviewToasts(MomentVideoPreview* preview) : preview_(preview) {}
    void show(const QString& text, VideoToastKind kind) override {
        if (preview_) Q_EMIT preview_->toastRequested(text, momentVideoToastType(kind));
    }

private:
    // The toasts object is shared, so it can outlive the preview; this pointer then turns null and
    // the toast is dropped.
    QPointer<MomentVideoPreview> preview_;
};

}  // namespace

MomentVideoPreview::MomentVideoPreview(QObject* parent) : QObject(parent) {}

MomentVideoPreview::~MomentVideoPreview() {
    if (state_) state_->close();
}

QObject* MomentVideoPreview::previewState() const { return state_.get(); }

void MomentVideoPreview::setUrl(const QString& url) {
    if (state_ || url.isEmpty()) return;
    url_ = url;
    auto players = std::make_shared<ui::BackendVideoPlayers>(ui::serviceOf(&ui::PageServices::media, nullptr, this));
    // A post's video is always a server address: no local file plays.
    auto files = std::make_shared<ServerVideoFiles>(std::make_shared<ProcessVideoFiles>());
    state_ = std::make_unique<MediaPreviewPageState>(url, std::move(files), std::move(players),
                                                     std::make_shared<PreviewToasts>(this));
    // Emitted once state_ is set, since previewState is notified by this same signal.
    Q_EMIT urlChanged();
    spawn(state_->initVideo(), QStringLiteral("moment video"));
}

}  // namespace qv
