#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>

#include "protocol/codec_result.h"
#include "protocol/protocol_types.h"

namespace qv::protocol {

// The binary framing of the real-time protocol: every binary frame is one
// serialized WsEnvelope. The codec is pure (no state between calls) and may
// run on any thread; bad input always comes back as a CodecError.

// Wraps one outbound command into the bytes of its envelope: field 1 is the
// command's "type" (written even when empty; "" when the key is absent or
// null) and field 255 (jsonFallback) its whole compact JSON text, "type"
// and "requestId" included. Nothing else is set: the envelope's own
// requestId stays absent. Fails with InvalidCommand when "type" is present
// but not text or holds an unpaired surrogate (field 1 could not carry it
// exactly), or when a value has no exact JSON form.
CodecResult<QByteArray> encodeJsonAsEnvelope(const WsCommand& command);
CodecResult<QByteArray> encodeJsonAsEnvelope(const QJsonObject& command);

// Parses the bytes of one frame (a zero tag, a truncated field, a length
// past the end or a wrong end-group tag is MalformedEnvelope). Fields the
// schema does not define are kept on the message but never rendered.
CodecResult<pb::WsEnvelope> envelopeFromBuffer(QByteArrayView bytes);

// Turns the bytes of one inbound frame into its event. Let T be the
// envelope's type:
// - jsonFallback: the JSON object it holds (MalformedJson / NotAnObject
//   otherwise), with "type" replaced by T when T is not empty;
// - no payload: {"type": T};
// - a typed payload: the envelope as a field-number map ("1" the type, "2"
//   the request id when they were on the wire, the member's number the
//   payload), plus "type" = T when T is not empty. Consumers that read
//   named keys therefore see such an event through its type only.
CodecResult<WsEvent> decodeEnvelopeToEvent(QByteArrayView bytes);

}  // namespace qv::protocol
