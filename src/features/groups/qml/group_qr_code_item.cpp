/*
 * Keeps a one-pixel-per-module image of the current text and scales it by a whole factor when
 * painting. Setting the text encodes it once, so repaints and resizes reuse the image. Saving does
 * not use that small image: it encodes the text again at the default module size, or takes a
 * finished picture from the caller.
 */
#include "features/groups/qml/group_qr_code_item.h"

#include <QDateTime>
#include <QPainter>

#include "features/groups/qml/group_qr_image.h"

namespace qv::ui {

GroupQrCodeItem::GroupQrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void GroupQrCodeItem::setText(const QString& text) {
    // An unchanged text is neither encoded again nor announced.
    if (text == text_) return;
    text_ = text;
    // One pixel per module; paint() scales it up without smoothing.
    code_ = text_.isEmpty() ? QImage() : renderQrCode(text_, 1, 10);
    Q_EMIT textChanged();
    update();
}

QString GroupQrCodeItem::save(const QString& namePrefix) const {
    if (text_.isEmpty()) return {};
    const QImage image = renderQrCode(text_);
    if (image.isNull()) return {};
    const auto path =
        savePngToDownloads(encodePng(image), namePrefix + QString::number(QDateTime::currentMSecsSinceEpoch()));
    return path.value_or(QString());
}

QString GroupQrCodeItem::saveQrImage(const QImage& image, const QString& namePrefix) {
    if (image.isNull()) return {};
    const auto path =
        savePngToDownloads(encodePng(image), namePrefix + QString::number(QDateTime::currentMSecsSinceEpoch()));
    return path.value_or(QString());
}

void GroupQrCodeItem::paint(QPainter* painter) {
    if (code_.isNull()) return;
    const int side = static_cast<int>(std::min(width(), height()));
    // Whole pixels per module keep every module the same size.
    const int scale = std::max(1, side / code_.width());
    // A 21-module code with its border of 10 is 41 pixels wide. In a 200 by 300 item the scale is
    // 200 / 41 = 4, so 164 pixels are drawn at (18, 68). Below 41 pixels the scale stays 1 and the
    // code overhangs the item.
    const int drawn = scale * code_.width();
    const QRect target((static_cast<int>(width()) - drawn) / 2, (static_cast<int>(height()) - drawn) / 2, drawn, drawn);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, code_);
}

}  // namespace qv::ui
