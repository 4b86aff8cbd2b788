#include "ui/kit/app_icon.h"

#include "ui/kit/icon_set.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QtMath>
#include <QSvgRenderer>
#include <algorithm>
#include <memory>

namespace qv::ui {
namespace {

// Parsed once per file: many rows show the same few icons.
QSvgRenderer* rendererOf(const QString& path) {
    // No name, no file: nothing to draw, and nothing to warn about.
    if (path.isEmpty()) return nullptr;
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(path);
    if (found == renderers.end()) {
        found = renderers.insert(path, std::make_shared<QSvgRenderer>(path));
    }
    return found.value()->isValid() ? found.value().get() : nullptr;
}

// The icon's node, owning its texture (made and freed on the scene
// graph's thread).
class IconNode : public QSGSimpleTextureNode {
public:
    void replaceTexture(QSGTexture* texture) {
        setTexture(texture);
        texture_.reset(texture);
    }

private:
    std::unique_ptr<QSGTexture> texture_;
};

}  // namespace

AppIcon::AppIcon(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    setImplicitSize(size_, size_);
}

QString AppIcon::resourceOf(const QString& name, bool filled) { return IconSet::resourceOf(name, filled); }

void AppIcon::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    if (!name.isEmpty() && !IconSet::find(name)) {
        qWarning("AppIcon: the icon set has no \"%s\"", qPrintable(name));
    }
    Q_EMIT nameChanged();
    redraw();
}

void AppIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    Q_EMIT colorChanged();
    redraw();
}

void AppIcon::setFilled(bool filled) {
    if (filled == filled_) return;
    filled_ = filled;
    Q_EMIT filledChanged();
    redraw();
}

void AppIcon::setSize(qreal size) {
    if (qFuzzyCompare(size, size_)) return;
    size_ = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
    redraw();
}

QImage AppIcon::picture() const {
    QSvgRenderer* renderer = rendererOf(resourceOf(name_, filled_));
    if (!renderer || width() <= 0 || height() <= 0) {
        return {};
    }
    // The set is drawn in black; its shape, at the pixels shown, takes the
    // colour.
    const qreal side = std::min(width(), height());
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QImage shape(QSize(qCeil(side * ratio), qCeil(side * ratio)), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        renderer->render(&p);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shape.rect(), color_);
    }
    shape.setDevicePixelRatio(ratio);
    return shape;
}

void AppIcon::redraw() {
    // Drawn on this thread before the frame (the SVG renderers are shared
    // and not for the scene graph's thread); shown by the next frame.
    polish();
}

void AppIcon::updatePolish() {
    picture_ = picture();
    pictureChanged_ = true;
    update();
}

void AppIcon::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) redraw();
}

void AppIcon::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        redraw();
    }
}

QSGNode* AppIcon::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<IconNode*>(old);
    if (picture_.isNull() || !window()) {
        delete node;
        pictureChanged_ = false;
        return nullptr;
    }
    if (!node) {
        node = new IconNode;
        node->setFiltering(QSGTexture::Linear);
        pictureChanged_ = true;
    }
    if (pictureChanged_) {
        node->replaceTexture(window()->createTextureFromImage(picture_, QQuickWindow::TextureCanUseAtlas));
        pictureChanged_ = false;
    }
    const qreal side = std::min(width(), height());
    node->setRect(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    return node;
}

}  // namespace qv::ui
