#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "protocol/codec_result.h"
#include "protocol/protocol_types.h"

namespace qv::protocol {

// Decodes the JSON text of one inbound frame into its event. The text must
// be one JSON object (UTF-8 for the byte form; malformed UTF-8 is a parse
// error): anything else is MalformedJson, and JSON that is not an object
// (an array, a number, ...) is NotAnObject. Integers keep their exact
// 64-bit value. Pure and thread-safe.
CodecResult<WsEvent> decodeJsonEvent(QByteArrayView utf8);
CodecResult<WsEvent> decodeJsonEvent(const QString& text);
inline CodecResult<WsEvent> decodeJsonEvent(const QByteArray& utf8) { return decodeJsonEvent(QByteArrayView(utf8)); }

}  // namespace qv::protocol
