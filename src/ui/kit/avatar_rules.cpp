#include "ui/kit/avatar_rules.h"

#include "core/net/transport_security.h"

#include <QTextBoundaryFinder>
#include <QUrl>
#include <array>
#include <cstdint>

namespace qv::ui {
namespace {

struct Pair {
    QRgb first;
    QRgb second;
};

constexpr std::array<Pair, AvatarRules::kPaletteSize> kPalette{{
    {0xFF6B6B, 0xEE5A24},
    {0xFFA502, 0xFF6348},
    {0x7BED9F, 0x2ED573},
    {0x70A1FF, 0x1E90FF},
    {0x5352ED, 0x3742FA},
    {0xFF6B81, 0xFF4757},
    {0xA29BFE, 0x6C5CE7},
    {0xFF9FF3, 0xF368E0},
    {0x48DBFB, 0x0ABDE3},
    {0x1ABC9C, 0x16A085},
    {0xE17055, 0xD63031},
    {0x00CEC9, 0x00B894},
}};

int clampIndex(int index) { return index >= 0 && index < AvatarRules::kPaletteSize ? index : 0; }

}  // namespace

QString AvatarRules::initial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("#");
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

int AvatarRules::paletteIndex(const QString& name) {
    if (name.isEmpty()) {
        return 0;
    }
    uint64_t h = 0;  // unsigned: the same wrap as 64-bit two's complement
    for (const QChar unit : name) {
        h = h * 31u + unit.unicode();
    }
    const auto signedHash = static_cast<int64_t>(h);
    // The most negative value has no absolute value and stays as it is;
    // its remainder is then made non-negative.
    const int64_t magnitude = signedHash == INT64_MIN ? signedHash : signedHash < 0 ? -signedHash : signedHash;
    int64_t index = magnitude % kPaletteSize;
    if (index < 0) {
        index += kPaletteSize;
    }
    return int(index);
}

QColor AvatarRules::firstColor(int index) { return QColor(kPalette[size_t(clampIndex(index))].first); }

QColor AvatarRules::secondColor(int index) { return QColor(kPalette[size_t(clampIndex(index))].second); }

QString AvatarRules::pictureUrl(const QString& avatarUrl) {
    // The scheme itself, not a prefix: "httpfile://..." or "http-x:" is no
    // web address; a web address names a host. A picture named by another
    // user is fetched by the view itself, so it keeps to the downloads'
    // rule: https, or http only from the local server on this machine,
    // never a clear-text fetch from some host on the user's network.
    const QString url = avatarUrl.trimmed();
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool web = parsed.isValid() && (scheme == u"http" || scheme == u"https") && isAllowedTransportUrl(parsed);
    return web ? url : QString();
}

QString AvatarRules::cacheKey(const QString& url, const QString& suffix) {
    return suffix.isEmpty() ? url : url + QLatin1Char('_') + suffix;
}

}  // namespace qv::ui
