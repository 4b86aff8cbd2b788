/*
 * Builds REST paths from ids: encodePathSegment checks and encodes the id, and pathWithId puts the
 * prefix before it or passes the nullopt on.
 */
#include "core/net/path_segment.h"

#include <QUrl>

namespace qv {

std::optional<QString> encodePathSegment(const QString& id) {
    // Percent-encoding leaves dots unchanged, so these ids have to be refused before it.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
        return std::nullopt;
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

std::optional<QString> pathWithId(const QString& prefix, const QString& id) {
    const std::optional<QString> segment = encodePathSegment(id);
    if (!segment) {
        return std::nullopt;
    }
    return prefix + *segment;
}

}  // namespace qv
