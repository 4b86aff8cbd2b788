#pragma once

#include <QString>
#include <QVariant>

// Readers and log categories that the WebSocket client's sources share.
namespace qv::ws_detail {

inline const QString kCat = QStringLiteral("IM_WS");
inline const QString kSync = QStringLiteral("IM_SYNC");

inline bool isMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; }
inline bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }
// A null value reads as empty; anything else as its string form.
inline QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace qv::ws_detail
