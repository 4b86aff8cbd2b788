/*
 * Builds a byte string record by record through chained calls that append to one buffer, in call
 * order. Nothing is validated, so malformed or truncated input can be composed as easily as
 * correct input.
 */
#pragma once

#include <QByteArray>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace qv::protocol::test {

// Writes protocol-buffer wire records by hand, independently of the
// generated code, so tests can state exactly which bytes arrive.
class Wire {
public:
    enum WireType : uint32_t { Varint = 0, Fixed64 = 1, Length = 2, StartGroup = 3, EndGroup = 4 };

    // Field 20 with Length gives 20 * 8 + 2 = 162, written as A2 01.
    Wire& tag(uint32_t field, WireType type) {
        putVarint((uint64_t(field) << 3) | type);
        return *this;
    }
    // int32 and int64 negatives are sign-extended to ten bytes on the wire.
    Wire& varint(uint32_t field, int64_t value) {
        tag(field, Varint);
        putVarint(uint64_t(value));
        return *this;
    }
    Wire& str(uint32_t field, std::string_view text) {
        tag(field, Length);
        putVarint(text.size());
        m_bytes.append(text.data(), qsizetype(text.size()));
        return *this;
    }
    // Without an inner message this writes a tag and a zero length: a field that is present but
    // empty.
    Wire& msg(uint32_t field, const Wire& inner = Wire()) {
        tag(field, Length);
        putVarint(uint64_t(inner.m_bytes.size()));
        m_bytes.append(inner.m_bytes);
        return *this;
    }
    // For field 25 and the values 1 and 300 the bytes are CA 01 03 01 AC 02.
    Wire& packed(uint32_t field, std::initializer_list<int64_t> values) {
        Wire inner;
        for (int64_t v : values) {
            inner.putVarint(uint64_t(v));
        }
        return msg(field, inner);
    }
    Wire& raw(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) {
            m_bytes.append(char(b));
        }
        return *this;
    }
    Wire& raw(const QByteArray& bytes) {
        m_bytes.append(bytes);
        return *this;
    }

    const QByteArray& bytes() const { return m_bytes; }
    operator QByteArray() const { return m_bytes; }

private:
    // Writes seven bits at a time, lowest first, with the high bit set on all but the last byte:
    // 300 becomes AC 02, and 0 is a single zero byte.
    void putVarint(uint64_t value) {
        while (value >= 0x80) {
            m_bytes.append(char(uint8_t(value) | 0x80));
            value >>= 7;
        }
        m_bytes.append(char(value));
    }

    QByteArray m_bytes;
};

}  // namespace qv::protocol::test
