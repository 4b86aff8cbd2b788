#include "data/db/db_file_name.h"

#include <QCryptographicHash>

namespace qv::db {
namespace {

// Names stay well below the 255-byte limit of common file systems.
constexpr qsizetype kMaxEncodedLength = 120;
constexpr qsizetype kKeptPrefixLength = 64;

}  // namespace

QString encodeUserIdForFileName(const QString& userId) {
    const QByteArray bytes = userId.toUtf8();
    QString out;
    out.reserve(bytes.size());
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
            out += QLatin1Char(static_cast<char>(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 0x0F]);
        }
    }
    if (out.size() > kMaxEncodedLength) {
        // '~' never appears in an unshortened encoding, so a shortened name
        // cannot equal the name of another id.
        const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        out = out.left(kKeptPrefixLength) + QLatin1Char('~') + QString::fromLatin1(digest);
    }
    return out;
}

QString databaseFileName(const QString& userId) {
    return QStringLiteral("quorvane_") + encodeUserIdForFileName(userId) + QStringLiteral("_v2.db");
}

}  // namespace qv::db
