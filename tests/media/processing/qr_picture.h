#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <qrencode.h>

namespace qv::test {

// A QR code of text on white, drawn into a larger picture at an offset (as
// in a photo of a poster).
inline QImage pictureWithCode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    const int module = 6;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1) {
                p.fillRect(120 + x * module, 80 + y * module, module, module, Qt::black);
            }
        }
    }
    QRcode_free(code);
    return picture;
}

}  // namespace qv::test
