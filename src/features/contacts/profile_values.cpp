/*
 * Reads profile fields out of loosely typed user maps, turning missing or unusable values into a
 * fallback, an empty text or 0.
 */
#include "features/contacts/profile_values.h"

#include <cmath>

#include "core/sdk/payload_readers.h"
#include "im/ws/ws_client.h"

namespace qv {

QString chainText(const QVariantMap& map, std::initializer_list<const char*> keys, const QString& fallback) {
    // With the keys displayName and username, a null displayName and username "amy" give "amy",
    // while an empty displayName ends the search and gives the empty text.
    for (const char* key : keys) {
        const QVariant v = map.value(QLatin1String(key));
        if (v.isValid() && !isNullValue(v)) {
            return toStringOrEmpty(v);
        }
    }
    return fallback;
}

bool looksLikeOfficialAccount(const QString& username, const QString& bio) {
    return username == QLatin1String("quorvane_official") || bio.contains(QStringLiteral("官方公众号"));
}

bool looksLikeOfficialAccount(const QVariantMap& user) {
    return looksLikeOfficialAccount(chainText(user, {"username"}), chainText(user, {"bio"}));
}

int genderOf(const QVariantMap& user) {
    const QVariant v = user.value(QStringLiteral("gender"));
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Infinity and NaN are ruled out before the cast, since neither has an int value; 1.9 becomes
    // 1.
    if (!ok || isNullValue(v) || !std::isfinite(d)) {
        return 0;
    }
    return static_cast<int>(d);
}

QString signedInUserInfoId() {
    const auto info = WsClient::instance().currentUserInfo();
    return info ? toStringOrEmpty(info->value(QStringLiteral("id"))).trimmed() : QString();
}

}  // namespace qv
