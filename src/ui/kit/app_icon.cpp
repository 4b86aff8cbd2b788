#include "ui/kit/app_icon.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QtMath>
#include <QSvgRenderer>
#include <algorithm>
#include <memory>

namespace qv::ui {
namespace {

const QString kIconFolder = QStringLiteral(":/qt-project.org/imports/Quorvane/Kit/assets/icons/");

// Parsed once per file: many rows show the same few icons.
QSvgRenderer* rendererOf(const QString& path) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(path);
    if (found == renderers.end()) {
        found = renderers.insert(path, std::make_shared<QSvgRenderer>(path));
    }
    return found.value()->isValid() ? found.value().get() : nullptr;
}

}  // namespace

AppIcon::AppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(size_, size_);
}

QString AppIcon::resourceOf(const QString& name, bool filled) {
    if (name.isEmpty()) {
        return {};
    }
    if (filled) {
        const QString selected = kIconFolder + name + QStringLiteral("-filled.svg");
        if (QFile::exists(selected)) {
            return selected;
        }
    }
    const QString plain = kIconFolder + name + QStringLiteral(".svg");
    return QFile::exists(plain) ? plain : QString();
}

void AppIcon::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    Q_EMIT nameChanged();
    update();
}

void AppIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    Q_EMIT colorChanged();
    update();
}

void AppIcon::setFilled(bool filled) {
    if (filled == filled_) return;
    filled_ = filled;
    Q_EMIT filledChanged();
    update();
}

void AppIcon::setSize(qreal size) {
    if (qFuzzyCompare(size, size_)) return;
    size_ = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
    update();
}

void AppIcon::paint(QPainter* painter) {
    QSvgRenderer* renderer = rendererOf(resourceOf(name_, filled_));
    if (!renderer || width() <= 0 || height() <= 0) {
        return;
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
    painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), shape);
}

}  // namespace qv::ui
