// Fuzz target of the binary frame decoder.

#include <QByteArrayView>
#include <cstdlib>

#include <google/protobuf/stubs/logging.h>

#include "fuzz_properties.h"
#include "fuzz_targets.h"
#include "protocol/ws_envelope_codec.h"
#include "protocol/ws_envelope_payload.h"

namespace qv::fuzz {

bool envelopeDecoderHolds(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto event = protocol::decodeEnvelopeToEvent(bytes);
    auto envelope = protocol::envelopeFromBuffer(bytes);

    // Both read the bytes alike; only a jsonFallback text can fail the
    // decode of an envelope that parses.
    if (!envelope.ok()) {
        return !event.ok() && event.error().kind == protocol::CodecError::Kind::MalformedEnvelope;
    }
    const auto payload = protocol::whichPayload(envelope.value());
    if (!event.ok()) {
        return payload == protocol::pb::WsEnvelope::kJsonFallback &&
               event.error().kind != protocol::CodecError::Kind::MalformedEnvelope;
    }
    const QString type = QString::fromStdString(envelope.value().type());
    if (!type.isEmpty() && event.value().value(QStringLiteral("type")).toString() != type) {
        return false;
    }
    return reencodesToItself(event.value());
}

}  // namespace qv::fuzz

#ifdef QV_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Debug builds of the runtime log every string field with invalid UTF-8.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qv::fuzz::envelopeDecoderHolds(data, size)) {
        std::abort();
    }
    return 0;
}
#endif
