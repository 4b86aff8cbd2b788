/*
 * Draws a PNG in memory from the SHA-256 digest of a seed. The first three digest bytes give the
 * colour and the next fifteen the left three columns of the pattern, which are mirrored to the
 * right. The pixel rows are then compressed and framed as PNG chunks, each with its length and
 * checksum in big-endian order.
 */
#include "avatar_picture.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <array>

namespace qv::server {
namespace {

// The CRC-32 that PNG uses, taken a byte at a time through a table built on the first call.
quint32 crc32Of(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes) c = table[(c ^ static_cast<quint8>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray bigEndian(quint32 v) {
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// The length counts the data alone, while the checksum covers type and data. The type must have
// four characters.
QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    return bigEndian(static_cast<quint32>(data.size())) + body + bigEndian(crc32Of(body));
}

}  // namespace

QByteArray drawnAvatarPng(const QString& seed, int size) {
    const QByteArray digest = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256);
    const auto at = [&](int i) { return static_cast<quint8>(digest.at(i)); };
    // A saturated colour from the first bytes, never too light on the ground.
    const quint8 colour[3] = {quint8(40 + at(0) % 160), quint8(40 + at(1) % 160), quint8(40 + at(2) % 160)};
    const quint8 ground[3] = {0xF0, 0xF2, 0xF5};
    bool cells[5][5] = {};
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
            // The last index is 3 + 4 * 3 + 2 = 17, well within the 32 digest bytes.
            const bool on = (at(3 + row * 3 + col) & 1) != 0;
            cells[row][col] = on;
            cells[row][4 - col] = on;
        }
    }
    // For 120 pixels the margin is 12 and a cell 96 / 5 = 19, so the pattern spans pixels 12 to
    // 106. The size must be at least 5, or cell becomes 0 and is divided by.
    const int margin = size / 10;
    const int cell = (size - 2 * margin) / 5;
    QByteArray raw;
    raw.reserve((size * 3 + 1) * size);
    for (int y = 0; y < size; ++y) {
        raw.append('\0');  // no filter
        for (int x = 0; x < size; ++x) {
            const int cx = (x - margin) / cell;
            const int cy = (y - margin) / cell;
            // The margin tests are needed because division truncates toward zero: at x = 5, (5 -
            // 12) / 19 is 0 and would count as the first column.
            const bool inside = x >= margin && y >= margin && cx < 5 && cy < 5;
            const quint8* rgb = inside && cells[cy][cx] ? colour : ground;
            raw.append(reinterpret_cast<const char*>(rgb), 3);
        }
    }
    QByteArray header = bigEndian(static_cast<quint32>(size)) + bigEndian(static_cast<quint32>(size));
    header.append(char(8));  // bits per sample
    header.append(char(2));  // RGB
    header.append(3, '\0');  // deflate, adaptive filtering, no interlace
    // qCompress is a zlib stream behind a four-byte length of its own.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                           chunk("IDAT", qCompress(raw).mid(4)) + chunk("IEND", {});
    return png;
}

}  // namespace qv::server
