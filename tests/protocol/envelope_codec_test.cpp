/*
 * Checks that a ping command encodes to an envelope of exactly 24 bytes.
 */
#include <gtest/gtest.h>
#include "protocol/ws_envelope_codec.h"
TEST(Smoke, Ping) {
    auto r = qv::protocol::encodeJsonAsEnvelope(qv::protocol::WsCommand{{"type", "ping"}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().size(), 24);
}
