#include "features/moments/moments_visibility.h"

#include "protocol/moments_wire.h"

namespace qv {

const QList<MomentsVisibility>& allMomentsVisibilities() {
    static const QList<MomentsVisibility> all{MomentsVisibility::none, MomentsVisibility::threeDays,
                                              MomentsVisibility::sevenDays, MomentsVisibility::thirtyDays,
                                              MomentsVisibility::forever};
    return all;
}

QString momentsVisibilityWire(MomentsVisibility value) {
    switch (value) {
        case MomentsVisibility::none:
            return QLatin1String(moments_wire::kVisibilityNone);
        case MomentsVisibility::threeDays:
            return QLatin1String(moments_wire::kVisibilityThreeDays);
        case MomentsVisibility::sevenDays:
            return QLatin1String(moments_wire::kVisibilitySevenDays);
        case MomentsVisibility::thirtyDays:
            return QLatin1String(moments_wire::kVisibilityThirtyDays);
        case MomentsVisibility::forever:
            break;
    }
    return QLatin1String(moments_wire::kVisibilityForever);
}

QString momentsVisibilityLabel(MomentsVisibility value) {
    switch (value) {
        case MomentsVisibility::none:
            return QStringLiteral("所有人不可见");
        case MomentsVisibility::threeDays:
            return QStringLiteral("最近三天");
        case MomentsVisibility::sevenDays:
            return QStringLiteral("最近七天");
        case MomentsVisibility::thirtyDays:
            return QStringLiteral("最近三十天");
        case MomentsVisibility::forever:
            break;
    }
    return QStringLiteral("永久");
}

MomentsVisibility momentsVisibilityFromWire(const QString& wire) {
    for (MomentsVisibility v : allMomentsVisibilities()) {
        if (momentsVisibilityWire(v) == wire) return v;
    }
    return MomentsVisibility::forever;
}

}  // namespace qv
