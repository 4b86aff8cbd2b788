#pragma once

#include <QString>
#include <utility>
#include <variant>

namespace qv::protocol {

// Why a frame could not be decoded or a command could not be encoded. The
// message is for logs; callers branch on the kind.
struct CodecError {
    enum class Kind {
        MalformedEnvelope,  // the bytes are not a serialized WsEnvelope
        MalformedJson,      // a JSON text does not parse
        NotAnObject,        // the JSON parses but is not an object
        InvalidCommand,     // a command that cannot be written as an envelope
    };
    Kind kind;
    QString message;
};

// The value of a codec call or the reason it failed. The codec never throws
// for bad input: every failure comes back as a CodecError.
template <typename T>
class CodecResult {
public:
    CodecResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    CodecResult(CodecError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }

    // Only when !ok().
    const CodecError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, CodecError> m_state;
};

}  // namespace qv::protocol
