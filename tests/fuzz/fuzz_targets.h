#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::fuzz {

// The fuzz targets of the frame decoders. Each feeds one input to a decoder
// and answers whether every promise of the codec held for it; a crash, a
// sanitizer report or false is a finding. Built as libFuzzer targets by
// scripts/fuzz.sh and replayed over the seed corpora by the unit tests.
bool envelopeDecoderHolds(const uint8_t* data, size_t size);
bool jsonEventDecoderHolds(const uint8_t* data, size_t size);
// The message content parsers (previews, dispatch, readers, Markdown).
bool contentParsersHold(const uint8_t* data, size_t size);

}  // namespace qv::fuzz
