#pragma once

#include <QString>

#include "protocol/protocol_types.h"

namespace qv::protocol {

// Which member of an envelope's payload is set: one case per member, valued
// by the member's field number (authRequest = 10 ... errorMessage = 200,
// jsonFallback = 255), and PAYLOAD_NOT_SET (0) for an envelope without one.
using WsEnvelope_Payload = pb::WsEnvelope::PayloadCase;

inline WsEnvelope_Payload whichPayload(const pb::WsEnvelope& envelope) { return envelope.payload_case(); }

// The case's text form, "WsEnvelope_Payload." followed by the member's name
// ("WsEnvelope_Payload.newMessage", "WsEnvelope_Payload.notSet").
QString payloadText(WsEnvelope_Payload payload);

}  // namespace qv::protocol
