#pragma once

#include <QQuickItem>
#include <QSize>

#include "platform/rtc/rtc_types.h"

namespace qv::ui {

// A real-time video picture on screen: the engine's decoded frames for the
// view id this item registers when it is made. Hand `viewId` to the engine
// (local preview, a remote member's stream) and the frames appear here; the
// id is withdrawn when the item goes, so no frame reaches a view that is
// gone. Drawn as a scene-graph texture, so it shows on every renderer,
// the software one included. The picture fills the item, cropped to keep
// its proportions, unless `fit` is set (then it is letterboxed).
//
// A frame's bytes are shared with the engine's buffer up to the upload:
// on the hardware renderers one texture per view is kept and each new
// picture is uploaded into it; frames that come faster than the window
// draws replace each other, and only the newest is uploaded.
class RtcVideoView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // A double for QML, whose linter cannot type a qint64: the ids count up
    // from 1 and stay far below 2^53, so the value is exact.
    Q_PROPERTY(double viewId READ viewIdForQml CONSTANT)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameSizeChanged)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameCountChanged)
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY fitChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
public:
    explicit RtcVideoView(QQuickItem* parent = nullptr);
    ~RtcVideoView() override;

    qint64 viewId() const { return viewId_; }
    bool hasFrame() const { return !frameSize_.isEmpty(); }
    QSize frameSize() const { return frameSize_; }
    int frameCount() const { return frameCount_; }
    bool fit() const { return fit_; }
    void setFit(bool fit);
    bool mirrored() const { return mirrored_; }
    void setMirrored(bool mirrored);

    // Forgets the last picture (the stream stopped): the item draws nothing.
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void frameSizeChanged();
    void frameCountChanged();
    void fitChanged();
    void mirroredChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    double viewIdForQml() const { return static_cast<double>(viewId_); }

    qint64 viewId_ = 0;
    void takeFrame(const platform::RtcVideoFrame& frame);

    platform::RtcVideoFrame frame_;
    QSize frameSize_;
    bool frameDirty_ = false;
    int frameCount_ = 0;
    bool fit_ = false;
    bool mirrored_ = false;
};

}  // namespace qv::ui
