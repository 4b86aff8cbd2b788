#include "ui/media/mpv_video_surface.h"

#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "media/mpv_library.h"
#include "media/mpv_video_player.h"

namespace qv::ui {

// Lives on the UI thread. The renderer (on the scene graph's thread) and
// the engine's update callback (on one of the engine's threads) reach the
// surface only through events posted to it, so a surface that is gone by
// then is simply not told.
class VideoSurfaceRelay : public QObject {
    Q_OBJECT
public:
    explicit VideoSurfaceRelay(MpvVideoSurface* surface) : surface_(surface) {}

    void postContextReady(std::weak_ptr<MpvCore> core, bool ok) {
        QMetaObject::invokeMethod(
            this,
            [this, core = std::move(core), ok] {
                if (surface_) surface_->renderContextReady(core, ok);
            },
            Qt::QueuedConnection);
    }
    void postFrameDrawn(std::weak_ptr<MpvCore> core) {
        QMetaObject::invokeMethod(
            this,
            [this, core = std::move(core)] {
                if (surface_) surface_->frameDrawn(core);
            },
            Qt::QueuedConnection);
    }
    // The engine's update callback: a new frame is due.
    static void onEngineUpdate(void* relay) {
        QMetaObject::invokeMethod(static_cast<VideoSurfaceRelay*>(relay), &VideoSurfaceRelay::frameDue,
                                  Qt::QueuedConnection);
    }

Q_SIGNALS:
    void frameDue();

private:
    QPointer<MpvVideoSurface> surface_;
};

namespace {

void* surfaceGlProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

// Runs on the scene graph's thread with the scene graph's OpenGL context
// current; the render context is created, used and freed only here.
class MpvSurfaceRenderer : public QQuickFramebufferObject::Renderer {
public:
    ~MpvSurfaceRenderer() override { release(); }

    void synchronize(QQuickFramebufferObject* item) override {
        auto* surface = static_cast<MpvVideoSurface*>(item);
        wanted_ = surface->core_;
        relay_ = surface->relay_;
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        return new QOpenGLFramebufferObject(size);
    }

    void render() override {
        if (wanted_ != core_) {
            release();
            attach(wanted_);
        }
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        if (!context_) {
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        QOpenGLFramebufferObject* target = framebufferObject();
        mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
        // Unflipped: Qt Quick shows a frame buffer object's texture the way
        // the engine draws into one (flipping is for a window's own buffer).
        int flip = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_FLIP_Y, &flip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv().render_context_render(context_, params);
        // The engine leaves its own OpenGL state behind.
        QQuickOpenGLUtils::resetOpenGLState();
        if (relay_) relay_->postFrameDrawn(core_);
    }

private:
    void attach(const std::shared_ptr<MpvCore>& core) {
        core_ = core;
        if (!core_) {
            return;
        }
        mpv_opengl_init_params glInit{&surfaceGlProcAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context* created = nullptr;
        if (mpv().render_context_create(&created, core_->handle(), params) < 0) {
            created = nullptr;
        }
        context_ = created;
        if (context_ && relay_) {
            mpv().render_context_set_update_callback(context_, &VideoSurfaceRelay::onEngineUpdate, relay_.get());
        }
        if (relay_) relay_->postContextReady(core_, context_ != nullptr);
    }

    void release() {
        if (context_) {
            // Frees before the engine can end: this holds a reference to it.
            mpv().render_context_free(context_);
            context_ = nullptr;
        }
        core_.reset();
    }

    std::shared_ptr<MpvCore> wanted_;
    std::shared_ptr<MpvCore> core_;
    std::shared_ptr<VideoSurfaceRelay> relay_;  // kept until the context is freed
    mpv_render_context* context_ = nullptr;
};

MpvVideoSurface::MpvVideoSurface(QQuickItem* parent)
    : QQuickFramebufferObject(parent),
      relay_(new VideoSurfaceRelay(this), [](VideoSurfaceRelay* r) { r->deleteLater(); }) {
    connect(relay_.get(), &VideoSurfaceRelay::frameDue, this, &QQuickItem::update);
}

MpvVideoSurface::~MpvVideoSurface() = default;

QQuickFramebufferObject::Renderer* MpvVideoSurface::createRenderer() const { return new MpvSurfaceRenderer; }

void MpvVideoSurface::setPlayer(QObject* player) {
    if (player_ == player) {
        return;
    }
    if (player_) {
        disconnect(player_, &QObject::destroyed, this, nullptr);
    }
    player_ = player;
    enginePlayer_ = qobject_cast<MpvVideoPlayer*>(player);
    core_ = enginePlayer_ ? enginePlayer_->core() : nullptr;
    if (player_) {
        // A disposed player's render context goes at the next frame.
        connect(player_, &QObject::destroyed, this, [this] {
            core_.reset();
            enginePlayer_ = nullptr;
            if (drawing_) {
                drawing_ = false;
                Q_EMIT drawingChanged();
            }
            update();
        });
    }
    if (drawing_) {
        drawing_ = false;
        Q_EMIT drawingChanged();
    }
    framesDrawn_ = 0;
    Q_EMIT framesDrawnChanged();
    Q_EMIT playerChanged();
    update();
}

QSGNode* MpvVideoSurface::updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) {
    // The UI thread waits here: a player deleted without the view hearing
    // of it lets go of its engine all the same.
    if (!player_ && core_) {
        core_.reset();
    }
    // The render API draws with OpenGL only (the window's own scene graph
    // decides: the requested graphics API says nothing of a fallback).
    if (window() && window()->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
        // Called while the UI thread waits: the player hears of it there.
        if (core_) relay_->postContextReady(core_, false);
        delete node;
        return nullptr;
    }
    return QQuickFramebufferObject::updatePaintNode(node, data);
}

void MpvVideoSurface::renderContextReady(const std::weak_ptr<MpvCore>& core, bool ok) {
    if (!enginePlayer_ || core.lock() != core_) {
        return;
    }
    if (!ok) {
        enginePlayer_->videoViewUnavailable();
        return;
    }
    enginePlayer_->videoViewAttached();
    if (!drawing_) {
        drawing_ = true;
        Q_EMIT drawingChanged();
    }
}

void MpvVideoSurface::frameDrawn(const std::weak_ptr<MpvCore>& core) {
    if (!core_ || core.lock() != core_) {
        return;
    }
    ++framesDrawn_;
    Q_EMIT framesDrawnChanged();
}

}  // namespace qv::ui

#include "mpv_video_surface.moc"
