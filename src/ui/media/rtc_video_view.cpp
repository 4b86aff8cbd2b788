#include "ui/media/rtc_video_view.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include "platform/rtc/rtc_video_sinks.h"

namespace qv::ui {

RtcVideoView::RtcVideoView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setClip(true);
    viewId_ = platform::RtcVideoSinks::add([this](const platform::RtcVideoFrame& frame) {
        if (frame.width <= 0 || frame.height <= 0 || frame.rgba.size() < qsizetype(frame.width) * frame.height * 4) {
            return;
        }
        const QSize before = frame_.size();
        // Deep copy: the frame's bytes belong to the engine's message.
        frame_ = QImage(reinterpret_cast<const uchar*>(frame.rgba.constData()), frame.width, frame.height,
                        frame.width * 4, QImage::Format_RGBA8888)
                     .copy();
        frameDirty_ = true;
        ++frameCount_;
        if (before != frame_.size()) Q_EMIT frameSizeChanged();
        Q_EMIT frameCountChanged();
        update();
    });
}

RtcVideoView::~RtcVideoView() { platform::RtcVideoSinks::remove(viewId_); }

void RtcVideoView::setFit(bool fit) {
    if (fit_ == fit) return;
    fit_ = fit;
    Q_EMIT fitChanged();
    update();
}

void RtcVideoView::setMirrored(bool mirrored) {
    if (mirrored_ == mirrored) return;
    mirrored_ = mirrored;
    Q_EMIT mirroredChanged();
    update();
}

void RtcVideoView::clear() {
    if (frame_.isNull()) return;
    frame_ = QImage();
    frameDirty_ = true;
    Q_EMIT frameSizeChanged();
    update();
}

QSGNode* RtcVideoView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (frame_.isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        frameDirty_ = true;
    }
    if (frameDirty_) {
        node->setTexture(window()->createTextureFromImage(frame_));
        frameDirty_ = false;
    }
    node->setFiltering(QSGTexture::Linear);
    const QSizeF item(width(), height());
    const QSizeF picture(frame_.size());
    QRectF target(QPointF(0, 0), item);
    QRectF source(QPointF(0, 0), picture);
    if (fit_) {
        const QSizeF scaled = picture.scaled(item, Qt::KeepAspectRatio);
        target = QRectF(QPointF((item.width() - scaled.width()) / 2, (item.height() - scaled.height()) / 2), scaled);
    } else {
        // Crop the picture to the item's proportions, keeping its centre.
        const QSizeF cropped = item.scaled(picture, Qt::KeepAspectRatio);
        source = QRectF(QPointF((picture.width() - cropped.width()) / 2, (picture.height() - cropped.height()) / 2),
                        cropped);
    }
    node->setRect(target);
    node->setSourceRect(source);
    node->setTextureCoordinatesTransform(mirrored_ ? QSGImageNode::MirrorHorizontally : QSGImageNode::NoTransform);
    return node;
}

}  // namespace qv::ui
