#pragma once

#include <QString>

// Log categories of the store's sources.
namespace qv::db_log {

inline const QString kImDb = QStringLiteral("IM_DB");
inline const QString kImConv = QStringLiteral("IM_CONV");

}  // namespace qv::db_log
