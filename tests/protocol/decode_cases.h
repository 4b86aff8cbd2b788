#pragma once

#include <QByteArray>
#include <initializer_list>

#include <gtest/gtest.h>

#include "event_text.h"
#include "protocol/ws_envelope_codec.h"

namespace qv::protocol::test {

// One frame's bytes and the event they must decode to, written as JSON.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    const char* event;
};

inline void expectEvents(std::initializer_list<DecodeCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeEnvelopeToEvent(c.bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        EXPECT_EQ(eventText(decoded.value()), jsonText(c.event));
    }
}

}  // namespace qv::protocol::test
