#pragma once

#include <QString>

// The moments texts that the client and the local server must agree on.
namespace qv::moments_wire {

// The global visibility range of one's posts, as "momentsVisibility"
// carries it (the request of the privacy page, the user info map).
inline constexpr const char* kVisibilityNone = "none";
inline constexpr const char* kVisibilityThreeDays = "3days";
inline constexpr const char* kVisibilitySevenDays = "7days";
inline constexpr const char* kVisibilityThirtyDays = "30days";
inline constexpr const char* kVisibilityForever = "forever";

// A post's visibilityType; the publish page sends it in lower case, others
// in upper case, so it is compared without letter case.
inline constexpr const char* kPostPrivate = "PRIVATE";
inline constexpr const char* kPostPublic = "PUBLIC";

inline bool isPrivatePost(const QString& visibilityType) {
    return visibilityType.compare(QLatin1String(kPostPrivate), Qt::CaseInsensitive) == 0;
}

// How many days back others may read; -1 for all, 0 for none.
inline int visibilityDays(const QString& wire) {
    if (wire == QLatin1String(kVisibilityNone)) return 0;
    if (wire == QLatin1String(kVisibilityThreeDays)) return 3;
    if (wire == QLatin1String(kVisibilitySevenDays)) return 7;
    if (wire == QLatin1String(kVisibilityThirtyDays)) return 30;
    return -1;
}

}  // namespace qv::moments_wire
