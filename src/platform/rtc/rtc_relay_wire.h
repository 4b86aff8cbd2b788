#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cstdint>

// The datagram framing between the engine and the room relay. A datagram is
// an 8-byte header and one RTP packet. Towards the relay the first field is
// the member's token from the control answer "entered"; from the relay it is
// the sending member's index, announced with "memberEnter".
namespace qv::platform::rtc_wire {

constexpr int kHeaderSize = 8;

enum Kind : std::uint8_t { kAudio = 0, kVideo = 1, kSub = 2, kKeepAlive = 0xFF };

struct Header {
    std::uint32_t id = 0;  // token (to the relay) or member index (from it)
    std::uint8_t kind = kKeepAlive;
    std::uint16_t sequence = 0;  // per sender and kind; gaps are loss
};

inline void writeHeader(char* out, const Header& h) {
    qToBigEndian<std::uint32_t>(h.id, out);
    out[4] = static_cast<char>(h.kind);
    qToBigEndian<std::uint16_t>(h.sequence, out + 5);
    out[7] = 0;
}

inline bool readHeader(const char* data, qsizetype size, Header* h) {
    if (size < kHeaderSize) {
        return false;
    }
    h->id = qFromBigEndian<std::uint32_t>(data);
    h->kind = static_cast<std::uint8_t>(data[4]);
    h->sequence = qFromBigEndian<std::uint16_t>(data + 5);
    return true;
}

}  // namespace qv::platform::rtc_wire
