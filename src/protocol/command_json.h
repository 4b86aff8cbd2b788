#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>

#include "protocol/codec_result.h"

namespace qv::protocol {

// The compact JSON text of an outbound command (no insignificant
// whitespace, non-ASCII characters as UTF-8, integers exact). Unlike
// QJsonDocument, which quietly writes NaN as null and turns values without
// a JSON form into null or text, this fails with InvalidCommand naming the
// offending key, so a command is sent exactly as built or not at all.
CodecResult<QByteArray> commandToCompactJson(const QVariantMap& command);
CodecResult<QByteArray> commandToCompactJson(const QJsonObject& command);

}  // namespace qv::protocol
