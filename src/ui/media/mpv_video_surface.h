#pragma once

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace qv {
class MpvCore;
class MpvVideoPlayer;
}  // namespace qv

namespace qv::ui {

class VideoSurfaceRelay;

// Draws the picture of a video player through the engine's OpenGL render
// API into the item's frame buffer. It only draws: opening, playing and
// the failure states stay with the player and its page state. It needs the
// OpenGL scene graph; under any other the player is told so, and plays
// without a picture.
class MpvVideoSurface : public QQuickFramebufferObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoSurface)
    // A VideoPlayer; only the engine's own player has a picture to draw.
    Q_PROPERTY(QObject* player READ player WRITE setPlayer NOTIFY playerChanged)
    // The render context of the current player exists.
    Q_PROPERTY(bool drawing READ drawing NOTIFY drawingChanged)
    // Frames drawn of the current player's picture (for views that wait
    // for the first one, and for tests).
    Q_PROPERTY(int framesDrawn READ framesDrawn NOTIFY framesDrawnChanged)
public:
    explicit MpvVideoSurface(QQuickItem* parent = nullptr);
    ~MpvVideoSurface() override;

    QObject* player() const { return player_; }
    void setPlayer(QObject* player);
    bool drawing() const { return drawing_; }
    int framesDrawn() const { return framesDrawn_; }

    Renderer* createRenderer() const override;

Q_SIGNALS:
    void playerChanged();
    void drawingChanged();
    void framesDrawnChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    friend class MpvSurfaceRenderer;
    friend class VideoSurfaceRelay;
    void renderContextReady(const std::weak_ptr<MpvCore>& core, bool ok);
    void frameDrawn(const std::weak_ptr<MpvCore>& core);

    QPointer<QObject> player_;
    QPointer<MpvVideoPlayer> enginePlayer_;
    std::shared_ptr<MpvCore> core_;  // read by the renderer while the UI thread waits
    std::shared_ptr<VideoSurfaceRelay> relay_;
    bool drawing_ = false;
    int framesDrawn_ = 0;
};

}  // namespace qv::ui
