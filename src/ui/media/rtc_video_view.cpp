#include "ui/media/rtc_video_view.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTextureMaterial>
#include <QtGui/private/qrhi_p.h>
#include <memory>

#include "platform/rtc/rtc_video_sinks.h"

namespace qv::ui {

namespace {

// The frame's bytes as an image without a copy: the image keeps its own
// copy of the frame (and so the engine's buffer) until its last user, the
// upload included, lets it go.
QImage imageOf(const platform::RtcVideoFrame& frame) {
    auto* held = new platform::RtcVideoFrame(frame);
    return QImage(
        reinterpret_cast<const uchar*>(held->rgba.constData()), held->width, held->height, qsizetype(held->width) * 4,
        QImage::Format_RGBA8888, [](void* p) { delete static_cast<platform::RtcVideoFrame*>(p); }, held);
}

// One texture for the life of a view's node: each new picture is uploaded
// into it, and it is made again only when the picture's size changes. Its
// methods run on the render thread (setPicture while the UI thread waits).
class FrameTexture final : public QSGTexture {
public:
    ~FrameTexture() override { delete texture_; }

    void setPicture(QImage picture) {
        size_ = picture.size();
        pending_ = std::move(picture);
    }

    qint64 comparisonKey() const override { return qint64(quintptr(this)); }
    QRhiTexture* rhiTexture() const override { return texture_; }
    QSize textureSize() const override { return size_; }
    // Camera pictures are opaque: drawn without blending.
    bool hasAlphaChannel() const override { return false; }
    bool hasMipmaps() const override { return false; }

    void commitTextureOperations(QRhi* rhi, QRhiResourceUpdateBatch* updates) override {
        if (pending_.isNull()) return;
        if (!texture_ || texture_->pixelSize() != pending_.size()) {
            // The old one may still be referenced by this frame's commands.
            if (texture_) texture_->deleteLater();
            texture_ = rhi->newTexture(QRhiTexture::RGBA8, pending_.size());
            if (!texture_->create()) {
                delete texture_;
                texture_ = nullptr;
                pending_ = QImage();
                return;
            }
        }
        // The batch keeps the image (and the engine's buffer) until the
        // upload has run.
        updates->uploadTexture(texture_, pending_);
        pending_ = QImage();
    }

private:
    QRhiTexture* texture_ = nullptr;
    QSize size_;
    QImage pending_;
};

// The picture on a hardware renderer: a textured quad that owns its texture,
// so the texture goes with the node on the render thread.
class FrameNode final : public QSGGeometryNode {
public:
    FrameNode() : geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4) {
        setGeometry(&geometry_);
        material_.setTexture(&texture_);
        opaqueMaterial_.setTexture(&texture_);
        material_.setFiltering(QSGTexture::Linear);
        opaqueMaterial_.setFiltering(QSGTexture::Linear);
        setMaterial(&material_);
        setOpaqueMaterial(&opaqueMaterial_);
    }

    FrameTexture& texture() { return texture_; }

    // `source` in texture pixels; a mirrored picture swaps its left and right.
    void place(const QRectF& target, const QRectF& source, bool mirrored) {
        const QSizeF size(texture_.textureSize());
        QRectF normal(source.x() / size.width(), source.y() / size.height(), source.width() / size.width(),
                      source.height() / size.height());
        if (mirrored) normal = QRectF(normal.right(), normal.top(), -normal.width(), normal.height());
        if (target != target_ || normal != normal_) {
            target_ = target;
            normal_ = normal;
            QSGGeometry::updateTexturedRectGeometry(&geometry_, target, normal);
            markDirty(DirtyGeometry);
        }
    }

private:
    FrameTexture texture_;
    QSGGeometry geometry_;
    QSGTextureMaterial material_;
    QSGOpaqueTextureMaterial opaqueMaterial_;
    QRectF target_;
    QRectF normal_;
};

}  // namespace

RtcVideoView::RtcVideoView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setClip(true);
    viewId_ = platform::RtcVideoSinks::add([this](const platform::RtcVideoFrame& frame) { takeFrame(frame); });
}

RtcVideoView::~RtcVideoView() { platform::RtcVideoSinks::remove(viewId_); }

void RtcVideoView::takeFrame(const platform::RtcVideoFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.rgba.size() < qsizetype(frame.width) * frame.height * 4) {
        return;
    }
    // Shared, not copied: the engine hands each picture once, and nothing
    // writes to it after.
    frame_ = frame;
    frameDirty_ = true;
    ++frameCount_;
    const QSize size(frame.width, frame.height);
    if (size != frameSize_) {
        frameSize_ = size;
        Q_EMIT frameSizeChanged();
    }
    Q_EMIT frameCountChanged();
    update();
}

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
    if (frameSize_.isEmpty()) return;
    frame_ = {};
    frameSize_ = QSize();
    frameDirty_ = true;
    Q_EMIT frameSizeChanged();
    update();
}

QSGNode* RtcVideoView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (frameSize_.isEmpty() || width() <= 0 || height() <= 0 || !window()) {
        delete old;
        return nullptr;
    }
    const QSizeF item(width(), height());
    const QSizeF picture(frameSize_);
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

    if (window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software) {
        auto* node = static_cast<FrameNode*>(old);
        if (!node) {
            node = new FrameNode;
            frameDirty_ = true;
        }
        if (frameDirty_) {
            node->texture().setPicture(imageOf(frame_));
            node->markDirty(QSGNode::DirtyMaterial);
            frameDirty_ = false;
        }
        node->place(target, source, mirrored_);
        return node;
    }

    // The software renderer draws its own pixmaps: a texture per picture.
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        frameDirty_ = true;
    }
    if (frameDirty_) {
        node->setTexture(window()->createTextureFromImage(imageOf(frame_)));
        frameDirty_ = false;
    }
    node->setFiltering(QSGTexture::Linear);
    node->setRect(target);
    node->setSourceRect(source);
    node->setTextureCoordinatesTransform(mirrored_ ? QSGImageNode::MirrorHorizontally : QSGImageNode::NoTransform);
    return node;
}

}  // namespace qv::ui
