/*
 * Builds the state behind a video preview page and starts its loading, with a player from a
 * replaceable factory or the engine's own. The state leaves videoPreviewState without a parent, so
 * the caller must pass it to adopt, which ties its life to the page.
 */
#include "ui/media/received_media_pages.h"

#include <QQmlEngine>

#include "core/base/spawn.h"
#include "media/mpv_video_player.h"
#include "media/video_playback.h"
#include "ui/shell/app_toast.h"

namespace qv::ui {
namespace {

ReceivedMediaPages::PlayerFactory& playerFactory() {
    // Built on first use, so a factory can be set however early the call comes.
    static ReceivedMediaPages::PlayerFactory factory;
    return factory;
}

AppToast::Type toastType(MediaPreviewPageState::ToastKind kind) {
    switch (kind) {
    case MediaPreviewPageState::ToastKind::success:
        return AppToast::Success;
    case MediaPreviewPageState::ToastKind::warning:
        return AppToast::Warning;
    case MediaPreviewPageState::ToastKind::error:
        return AppToast::Error;
    case MediaPreviewPageState::ToastKind::info:
        break;
    }
    return AppToast::Info;
}

}  // namespace

void ReceivedMediaPages::setPlayerFactory(PlayerFactory factory) {
    playerFactory() = std::move(factory);
}

void ReceivedMediaPages::adopt(QObject* state, QObject* page) {
    if (state && page) {
        state->setParent(page);
        QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    }
}

QObject* ReceivedMediaPages::videoPreviewState(const QString& url) {
    MediaPreviewPageState::Deps deps;
    deps.createSession = []() -> QCoro::Task<std::unique_ptr<VideoPlayer>> {
        // The factory is looked up when the session is created; without one the engine's player is
        // made.
        if (playerFactory()) {
            co_return playerFactory()();
        }
        co_return std::make_unique<MpvVideoPlayer>();
    };
    deps.toast = [](const QString& text, MediaPreviewPageState::ToastKind kind) {
        AppToast::instance().show(text, toastType(kind));
    };
    auto* state = new MediaPreviewPageState(url, deps);
    // The QML engine would otherwise own a parentless object returned from an invokable and could
    // collect it.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    spawn(state->initVideo(), QStringLiteral("video preview"));
    return state;
}

}  // namespace qv::ui
