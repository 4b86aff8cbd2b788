#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::fuzz {

// One inbound frame into a signed-in client with its own store (made on
// first use): first byte odd = binary frame, even = text frame; the rest is
// the frame. settle() runs the event loop until the store writes the frame
// started have finished (bounded).
void feedFrame(const uint8_t* data, size_t size);
void settle();

}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
