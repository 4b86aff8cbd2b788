/*
 * Recovers rows from a SQLite file by walking its pages in order, with no use of the schema or the
 * tree above the leaves. PageFile works out the page size and hands out whole pages; for each cell
 * of a table leaf, payloadOf() gathers the bytes, across overflow pages if need be, and
 * decodeRecord() turns them into values for the visitor. Damage is met by leaving out the smallest
 * unit that cannot be read: a cell or a page. Nothing tells the visitor which table a record
 * belongs to.
 */
#include "data/db/page_records.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <optional>

namespace qv::db {
namespace {

constexpr quint32 kDefaultPageSize = 4096;
constexpr uchar kTableLeaf = 0x0D;

// A varint of the file format: big-endian, seven bits a byte, the ninth
// byte whole. Nothing when it runs past the end.
std::optional<quint64> readVarint(const uchar* p, qsizetype size, qsizetype& at) {
    // The position moves past each byte read, so calls can follow one another. The bytes 0x81 0x00
    // give 1, then 1 * 128 + 0 = 128; a high bit that is clear ends the number.
    quint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= size) return std::nullopt;
        const uchar byte = p[at++];
        if (i == 8) return (value << 8) | byte;
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) return value;
    }
    return value;
}

// Bytes a value takes in the body, by its type in the record header. From 12 on the length is part
// of the type: 22 is a blob and 23 a text, both of 5 bytes.
qsizetype serialSize(quint64 type) {
    static constexpr qsizetype kSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10) return kSizes[type];
    if (type < 12) return -1;  // reserved
    return qsizetype((type - 12) / 2);
}

// The record's values, or nothing when its header does not fit its body.
std::optional<QVariantList> decodeRecord(const QByteArray& payload) {
    const auto* p = reinterpret_cast<const uchar*>(payload.constData());
    const qsizetype size = payload.size();
    qsizetype at = 0;
    const auto headerSize = readVarint(p, size, at);
    // The header size counts its own varint, so it can be neither less than the bytes just read
    // nor more than the payload.
    if (!headerSize || *headerSize < quint64(at) || *headerSize > quint64(size)) return std::nullopt;
    QList<quint64> types;
    while (at < qsizetype(*headerSize)) {
        // The header's end is the limit here, so that a type cut short is not completed with bytes
        // of the body.
        const auto type = readVarint(p, qsizetype(*headerSize), at);
        if (!type || serialSize(*type) < 0) return std::nullopt;
        types.append(*type);
    }
    qsizetype body = qsizetype(*headerSize);
    QVariantList values;
    values.reserve(types.size());
    for (const quint64 type : types) {
        const qsizetype n = serialSize(type);
        if (body + n > size) return std::nullopt;
        const uchar* v = p + body;
        if (type == 0) {
            values.append(QVariant());
        } else if (type <= 6) {
            // Starting from all ones keeps a short negative number negative: the single byte 0xFE
            // gives -2, while 0x01 0x00 gives 256. The shift is done unsigned because x may be
            // negative.
            qint64 x = (v[0] & 0x80) ? -1 : 0;  // sign-extended big-endian
            for (qsizetype i = 0; i < n; ++i) x = qint64(quint64(x) << 8 | v[i]);
            values.append(x);
        } else if (type == 7) {
            const quint64 bits = qFromBigEndian<quint64>(v);
            double real = 0;
            std::memcpy(&real, &bits, sizeof real);
            values.append(real);
        } else if (type == 8 || type == 9) {
            // These two types are the values 0 and 1 themselves and take no bytes in the body.
            values.append(qint64(type - 8));
        } else if (type % 2 == 0) {
            values.append(QByteArray(reinterpret_cast<const char*>(v), n));
        } else {
            values.append(QString::fromUtf8(reinterpret_cast<const char*>(v), n));
        }
        body += n;
    }
    return values;
}

// Reads the file by whole pages, numbered from 1. open() must succeed first, since it sets the
// page size and count that page() relies on.
class PageFile {
public:
    explicit PageFile(const QString& path) : file_(path) {}
    bool open() {
        if (!file_.open(QIODevice::ReadOnly)) return false;
        const QByteArray header = file_.read(100);
        pageSize_ = kDefaultPageSize;
        usable_ = kDefaultPageSize;
        // A damaged header leaves the engine's default page size to try.
        if (header.size() == 100 && header.startsWith(QByteArray("SQLite format 3\0", 16))) {
            const auto* h = reinterpret_cast<const uchar*>(header.constData());
            quint32 size = qFromBigEndian<quint16>(h + 16);
            // A page of 65536 bytes does not fit the 16-bit field and is stored as 1.
            if (size == 1) size = 65536;
            // The mask accepts only powers of two: 4096 & 4095 is 0, but 1000 & 999 is not. A
            // refused size leaves the default in place.
            if (size >= 512 && (size & (size - 1)) == 0) {
                pageSize_ = size;
                // Byte 20 is the space reserved at the end of each page; cells and overflow data
                // must be measured against what remains.
                usable_ = size - h[20];
            }
        }
        // The division drops a cut-off last page: 10000 bytes of 4096-byte pages count as 2.
        pages_ = quint32(file_.size() / pageSize_);
        return usable_ >= 480;
    }
    quint32 pages() const { return pages_; }
    quint32 usable() const { return usable_; }
    // The page (1-based), empty when it cannot be read whole.
    QByteArray page(quint32 number) {
        // The product is taken in 64 bits, as offsets in a large file pass the 32-bit range.
        if (number == 0 || number > pages_ || !file_.seek(qint64(number - 1) * pageSize_)) return {};
        QByteArray bytes = file_.read(pageSize_);
        return bytes.size() == qsizetype(pageSize_) ? bytes : QByteArray();
    }

private:
    QFile file_;
    quint32 pageSize_ = kDefaultPageSize;
    quint32 usable_ = kDefaultPageSize;
    quint32 pages_ = 0;
};

// The cell's payload, its overflow chain followed; nothing when it breaks.
std::optional<QByteArray> payloadOf(PageFile& file, const uchar* page, qsizetype at, quint64 payloadSize) {
    const qsizetype u = file.usable();
    const qsizetype x = u - 35;
    const auto total = qsizetype(payloadSize);
    if (total > 1'000'000'000) return std::nullopt;
    qsizetype local = total;
    if (total > x) {
        // The part kept on the leaf is chosen so that the overflow pages are filled. With u =
        // 4096, x is 4061 and m is 489: a payload of 5000 gives k = 489 + 4511 % 4092 = 908,
        // leaving exactly one overflow page of 4092. For 4070, k would be 4070, above x, so only
        // 489 bytes stay.
        const qsizetype m = ((u - 12) * 32 / 255) - 23;
        const qsizetype k = m + ((total - m) % (u - 4));
        local = k <= x ? k : m;
    }
    if (at + local + (local < total ? 4 : 0) > u) return std::nullopt;
    QByteArray payload(reinterpret_cast<const char*>(page + at), local);
    if (local == total) return payload;
    quint32 next = qFromBigEndian<quint32>(page + at + local);
    // A chain never visits more pages than the file has: a loop ends here.
    for (quint32 hops = 0; payload.size() < total; ++hops) {
        if (hops > file.pages()) return std::nullopt;
        const QByteArray overflow = file.page(next);
        if (overflow.isEmpty()) return std::nullopt;
        const auto* o = reinterpret_cast<const uchar*>(overflow.constData());
        // Each overflow page starts with the four-byte number of the next one, which leaves u - 4
        // bytes for data; the last page is used only as far as the payload needs.
        const qsizetype take = std::min<qsizetype>(total - payload.size(), u - 4);
        payload.append(overflow.constData() + 4, take);
        next = qFromBigEndian<quint32>(o);
    }
    return payload;
}

}  // namespace

// Pages are judged by their type byte alone, and the free list is not consulted. The visitor must
// therefore expect rows of all tables mixed, the schema's own among them, and possibly rows that
// were deleted.
void forEachPageRecord(const QString& path, const std::function<void(qint64 rowid, const QVariantList&)>& visit) {
    PageFile file(path);
    if (!file.open()) return;
    for (quint32 number = 1; number <= file.pages(); ++number) {
        const QByteArray bytes = file.page(number);
        if (bytes.isEmpty()) continue;
        const auto* page = reinterpret_cast<const uchar*>(bytes.constData());
        // On page 1 the file header takes the first 100 bytes. Cell offsets still count from the
        // start of the page.
        const qsizetype headerAt = number == 1 ? 100 : 0;
        if (page[headerAt] != kTableLeaf) continue;
        const int cells = qFromBigEndian<quint16>(page + headerAt + 3);
        const qsizetype pointers = headerAt + 8;
        if (pointers + 2 * cells > qsizetype(file.usable())) continue;
        for (int i = 0; i < cells; ++i) {
            qsizetype at = qFromBigEndian<quint16>(page + pointers + 2 * i);
            // A cell cannot start inside the header or the pointer array: with 10 cells on page 2,
            // the pointers fill bytes 8 to 27, so an offset below 28 is damage and only that cell
            // is skipped.
            if (at < pointers + 2 * cells || at >= qsizetype(file.usable())) continue;
            // The order matters: each read moves the position on, and after both it stands at the
            // payload.
            const auto payloadSize = readVarint(page, file.usable(), at);
            const auto rowid = readVarint(page, file.usable(), at);
            if (!payloadSize || !rowid) continue;
            const auto payload = payloadOf(file, page, at, *payloadSize);
            if (!payload) continue;
            // A column that is an alias of the row id is stored as NULL in the record, so its
            // value is found only in rowid.
            if (const auto values = decodeRecord(*payload)) visit(qint64(*rowid), *values);
        }
    }
}

}  // namespace qv::db
