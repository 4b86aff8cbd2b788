#include "protocol/ws_envelope_payload.h"

#include <google/protobuf/descriptor.h>

namespace qv::protocol {

QString payloadText(WsEnvelope_Payload payload) {
    static const QString prefix = QStringLiteral("WsEnvelope_Payload.");
    if (payload == pb::WsEnvelope::PAYLOAD_NOT_SET) {
        return prefix + QStringLiteral("notSet");
    }
    // The member's lowerCamelCase name is its JSON name in the schema.
    const auto* field = pb::WsEnvelope::descriptor()->FindFieldByNumber(int(payload));
    if (field == nullptr || field->containing_oneof() == nullptr) {
        return prefix + QString::number(int(payload));
    }
    return prefix + QString::fromStdString(field->json_name());
}

}  // namespace qv::protocol
