/*
 * Encodes a text with libqrencode when it is set and paints the kept modules later. setText()
 * changes modules_ and width_ together and paint() just reads them, so a new colour or size needs
 * no new encoding. A width_ of 0 means there is no code, and the item stays plain white.
 */
#include "qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

namespace qv {
namespace {

constexpr int kQuietModules = 2;

// Finder patterns are 7 modules wide and sit in three corners, not at the bottom right. In a code
// 21 wide, the right one starts at x = 14.
bool inFinder(int x, int y, int width) {
    const bool left = x < 7;
    const bool right = x >= width - 7;
    const bool top = y < 7;
    const bool bottom = y >= width - 7;
    return (left && top) || (right && top) || (left && bottom);
}

}  // namespace

QrCodeView::QrCodeView(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void QrCodeView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    modules_.clear();
    width_ = 0;
    if (!text_.isEmpty()) {
        const QByteArray utf8 = text_.toUtf8();
        // Version 0 lets the library pick the size; a null result leaves width_ at 0.
        if (QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M)) {
            width_ = code->width;
            modules_.resize(qsizetype(width_) * width_);
            // The lowest bit holds the colour; the others are the library's own flags.
            for (int i = 0; i < width_ * width_; ++i) modules_[i] = char(code->data[i] & 1);
            QRcode_free(code);
        }
    }
    Q_EMIT changed();
    update();
}

void QrCodeView::setFinderColor(const QColor& color) {
    if (color == finderColor_) return;
    finderColor_ = color;
    Q_EMIT changed();
    update();
}

void QrCodeView::setModuleColor(const QColor& color) {
    if (color == moduleColor_) return;
    moduleColor_ = color;
    Q_EMIT changed();
    update();
}

void QrCodeView::paint(QPainter* painter) {
    const QRectF box = boundingRect();
    painter->fillRect(box, Qt::white);
    if (width_ <= 0) return;
    const int side = width_ + 2 * kQuietModules;
    const double module = std::min(box.width(), box.height()) / side;
    // Centres the square: a 250 by 250 box with 21 modules gives side 25, module 10 and left 20.
    const double left = box.x() + (box.width() - module * side) / 2 + module * kQuietModules;
    const double top = box.y() + (box.height() - module * side) / 2 + module * kQuietModules;
    painter->setPen(Qt::NoPen);
    for (int y = 0; y < width_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!modules_[y * width_ + x]) continue;
            // A hair of overlap, so that neighbouring modules leave no seam.
            painter->fillRect(QRectF(left + x * module, top + y * module, module + 0.5, module + 0.5),
                              inFinder(x, y, width_) ? finderColor_ : moduleColor_);
        }
    }
}

}  // namespace qv
