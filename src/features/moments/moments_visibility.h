#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// How far back others may read one's posts, in the order the privacy page
// lists them.
enum class MomentsVisibility { none, threeDays, sevenDays, thirtyDays, forever };

QString momentsVisibilityWire(MomentsVisibility value);
QString momentsVisibilityLabel(MomentsVisibility value);
// The value of a wire text; forever for a missing or unknown one.
MomentsVisibility momentsVisibilityFromWire(const QString& wire);
const QList<MomentsVisibility>& allMomentsVisibilities();

}  // namespace qv
