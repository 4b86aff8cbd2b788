// Fuzz target of the JSON text frame decoder.

#include <QByteArrayView>
#include <QString>
#include <cstdlib>

#include "fuzz_properties.h"
#include "fuzz_targets.h"
#include "protocol/json_event_decoder.h"

namespace qv::fuzz {

// Three checks in turn: a refusal must be one of two kinds, bytes and text must decode alike, and
// the event must survive encoding and decoding again.
bool jsonEventDecoderHolds(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto event = protocol::decodeJsonEvent(bytes);
    if (!event.ok()) {
        return event.error().kind == protocol::CodecError::Kind::MalformedJson ||
               event.error().kind == protocol::CodecError::Kind::NotAnObject;
    }
    // Valid UTF-8 reads the same as bytes and as text.
    auto fromText = protocol::decodeJsonEvent(QString::fromUtf8(bytes));
    // The text form must not be refused once the bytes were accepted; sameValue compares by JSON
    // meaning, so an integer equals an integral double.
    if (!fromText.ok() || !sameValue(QVariant(fromText.value()), QVariant(event.value()))) {
        return false;
    }
    return reencodesToItself(event.value());
}

}  // namespace qv::fuzz

#ifdef QV_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A false answer has to become an abort, as libFuzzer does not treat it as a finding by
    // itself.
    if (!qv::fuzz::jsonEventDecoderHolds(data, size)) {
        std::abort();
    }
    return 0;
}
#endif
