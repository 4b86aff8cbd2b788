/*
 * Decodes hand-built protobuf envelope bytes and checks the event map, the error kind or the
 * parsed envelope that comes out. The tests are tables whose rows pair a name and the bytes, put
 * together with Wire, with the expected result. Successful decodes are compared as JSON text,
 * failed ones by CodecError::Kind. The last test stops one step earlier, at the envelope that
 * envelopeFromBuffer returns and the payload member it reports.
 */
#include <gtest/gtest.h>

#include "decode_cases.h"
#include "event_text.h"
#include "protocol/ws_envelope_codec.h"
#include "protocol/ws_envelope_payload.h"
#include "wire.h"

namespace qv::protocol {
namespace {

using test::eventText;
using test::expectEvents;
using test::Wire;

// Two event shapes come out of the decoder. With JSON in field 255 the event is that object. With
// a typed payload it is a map keyed by field number, in which 64-bit integers are strings, and a
// non-empty envelope type appears twice, under "1" and under "type".
TEST(DecodeEnvelopeToEvent, JsonFallbackTypeAndPayloadCases) {
    expectEvents({
        // The envelope's type replaces the type inside the JSON text...
        {"type override", Wire().str(1, "A").str(255, R"({"type":"B","x":1})"), R"({"type":"A","x":1})"},
        // ...unless it is empty, then the JSON's own type stays.
        {"empty type keeps the JSON type", Wire().str(1, "").str(255, R"({"type":"B"})"), R"({"type":"B"})"},
        {"absent type keeps the JSON type", Wire().str(255, R"({"type":"B","n":2})"), R"({"type":"B","n":2})"},
        {"type added to JSON without one", Wire().str(1, "A").str(255, R"({"x":true})"), R"({"type":"A","x":true})"},
        {"only a type", Wire().str(1, "pong"), R"({"type":"pong"})"},
        {"empty bytes", Wire(), R"({"type":""})"},
        // The envelope's request id never becomes part of a JSON or empty event.
        {"request id with JSON", Wire().str(1, "t").str(2, "r1").str(255, R"({"requestId":"in"})"),
         R"({"type":"t","requestId":"in"})"},
        {"request id without payload", Wire().str(1, "t").str(2, "r1"), R"({"type":"t"})"},
        // A typed payload: the whole envelope by field numbers, plus "type".
        {"typed payload", Wire().str(1, "new_message").msg(21, Wire().str(1, "m1").varint(8, 5)),
         R"({"1":"new_message","21":{"1":"m1","8":"5"},"type":"new_message"})"},
        {"typed payload with request id", Wire().str(1, "t").str(2, "r1").msg(12, Wire().str(1, "x")),
         R"({"1":"t","2":"r1","12":{"1":"x"},"type":"t"})"},
        {"typed payload, empty type on the wire", Wire().str(1, "").msg(12, Wire().str(1, "x")),
         R"({"1":"","12":{"1":"x"}})"},
        {"typed payload, no type", Wire().msg(12, Wire()), R"({"12":{}})"},
        // Two members of the payload: the one read last wins.
        {"typed then JSON", Wire().str(1, "t").msg(21, Wire().str(1, "m1")).str(255, R"({"x":1})"),
         R"({"type":"t","x":1})"},
        {"JSON then typed", Wire().str(1, "t").str(255, R"({"x":1})").msg(12, Wire().str(1, "x")),
         R"({"1":"t","12":{"1":"x"},"type":"t"})"},
        {"two typed members", Wire().msg(21, Wire().str(1, "m1")).msg(22, Wire().str(1, "m2")), R"({"22":{"1":"m2"}})"},
        // Of two occurrences of one singular field the last wins.
        {"type twice", Wire().str(1, "a").str(1, "b"), R"({"type":"b"})"},
        {"scalar twice in a payload", Wire().msg(150, Wire().varint(1, 1).varint(1, 2)), R"({"150":{"1":"2"}})"},
        // Fields the schema does not define decode and are left out.
        {"unknown envelope field", Wire().str(1, "t").varint(300, 7).str(255, R"({"x":1})"), R"({"type":"t","x":1})"},
        {"unknown envelope field, typed", Wire().str(1, "t").str(300, "zz").msg(12, Wire()),
         R"({"1":"t","12":{},"type":"t"})"},
        {"unknown field inside a payload", Wire().msg(12, Wire().str(1, "x").varint(9, 1).str(77, "y")),
         R"({"12":{"1":"x"}})"},
        // Unknown groups are skipped as a whole.
        {"unknown group", Wire().str(1, "t").tag(41, Wire::StartGroup).varint(1, 1).tag(41, Wire::EndGroup),
         R"({"type":"t"})"},
    });
}

// A double is exact for integers only up to 2^53, so as a plain number 9007199254740993 could turn
// into 9007199254740992. Field 1 of payload 150 is an int64 and renders as "-1"; field 6 of
// payload 21 is an int32 and renders as -3.
TEST(DecodeEnvelopeToEvent, Int64ValuesArriveAsExactDecimalText) {
    expectEvents({
        {"minus one (ten-byte varint)", Wire().msg(150, Wire().varint(1, -1)), R"({"150":{"1":"-1"}})"},
        {"2^53 + 1", Wire().msg(150, Wire().varint(1, 9007199254740993LL)), R"({"150":{"1":"9007199254740993"}})"},
        {"int64 minimum", Wire().msg(150, Wire().varint(1, INT64_MIN)), R"({"150":{"1":"-9223372036854775808"}})"},
        {"above 2^31", Wire().msg(55, Wire().str(1, "c").varint(2, 4294967296LL)),
         R"({"55":{"1":"c","2":"4294967296"}})"},
        // int32 stays a number; a negative one arrives sign-extended.
        {"negative int32", Wire().msg(21, Wire().varint(6, -3)), R"({"21":{"6":-3}})"},
    });
}

// A parser has to accept a repeated integer field in either form, and records of both forms add to
// one list in wire order. The mixed row, a packed 5, a single 7 and a packed -1, gives the same
// three elements.
TEST(DecodeEnvelopeToEvent, PackedAndUnpackedRepeatedInt64ReadAlike) {
    // ConversationUpdated (47) > ConversationDto (1) > mentionedSeqIds (25).
    const char* expected = R"({"47":{"1":{"25":["5","7","-1"]}}})";
    expectEvents({
        {"packed", Wire().msg(47, Wire().msg(1, Wire().packed(25, {5, 7, -1}))), expected},
        {"unpacked", Wire().msg(47, Wire().msg(1, Wire().varint(25, 5).varint(25, 7).varint(25, -1))), expected},
        {"mixed", Wire().msg(47, Wire().msg(1, Wire().packed(25, {5}).varint(25, 7).packed(25, {-1}))), expected},
    });
}

// Both entry points must refuse the whole buffer even when valid fields come first: in "zero tag
// after a field" the type "t" precedes the bad tag, yet no partial event may come out.
TEST(DecodeEnvelopeToEvent, MalformedBytesGiveAnErrorNeverAnEvent) {
    QByteArray deep;
    // Each round wraps the buffer in one more start and end tag, giving 150 balanced groups of
    // field 41. Every tag has its partner, so it is the nesting depth that makes the parse fail;
    // protobuf's default recursion limit is 100.
    for (int i = 0; i < 150; ++i) {
        deep.prepend(Wire().tag(41, Wire::StartGroup).bytes());
        deep.append(Wire().tag(41, Wire::EndGroup).bytes());
    }
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A tag is the field number times eight plus the wire type. So 0x0A opens field 1 as
    // length-delimited, and the 5 after it promises five bytes where two follow; 0x19 opens field
    // 3 as fixed64, which needs eight bytes and gets three; 0x0E and 0x0F are field 1 with wire
    // types 6 and 7, which do not exist.
    const Case cases[] = {
        {"zero tag", Wire().raw({0x00})},
        {"zero tag after a field", Wire().str(1, "t").raw({0x00, 0x00})},
        {"truncated varint", Wire().raw({0x10, 0x80})},
        {"varint longer than ten bytes",
         Wire().raw({0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"length beyond the buffer", Wire().raw({0x0A, 0x05, 'a', 'b'})},
        {"huge length", Wire().raw({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'})},
        {"truncated fixed64", Wire().raw({0x19, 1, 2, 3})},
        {"truncated tag", Wire().raw({0xFA})},
        {"wrong end-group tag", Wire().tag(3, Wire::StartGroup).tag(4, Wire::EndGroup)},
        {"unterminated group", Wire().tag(3, Wire::StartGroup).varint(1, 1)},
        {"stray end-group tag", Wire().str(1, "t").tag(1, Wire::EndGroup)},
        {"wire type 6", Wire().raw({0x0E})},
        {"wire type 7", Wire().raw({0x0F, 0x00})},
        {"malformed payload message", Wire().msg(21, Wire().raw({0x0A, 0x09, 'x'}))},
        {"malformed map entry", Wire().msg(200, Wire().msg(3, Wire().raw({0x0A, 0x03})))},
        {"too deeply nested", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeEnvelopeToEvent(c.bytes);
        // The streamed text is evaluated only when the assertion fails, that is when a value
        // exists, so value() is not called on an error result.
        ASSERT_FALSE(decoded.ok()) << eventText(decoded.value()).toStdString();
        EXPECT_EQ(decoded.error().kind, CodecError::Kind::MalformedEnvelope);
        EXPECT_FALSE(envelopeFromBuffer(c.bytes).ok());
    }
}

TEST(DecodeEnvelopeToEvent, JsonFallbackMustHoldAJsonObject) {
    struct Case {
        const char* name;
        QByteArray json;
        CodecError::Kind kind;
    };
    // A top-level array parses but is no object, hence its own kind; a bare number is reported as
    // malformed JSON instead. In the UTF-8 cases 0xC3 opens a two-byte sequence that 0x28 does not
    // continue, and 0xA5 follows a backslash without a lead byte.
    const Case cases[] = {
        {"array", "[1,2]", CodecError::Kind::NotAnObject},
        {"empty text", "", CodecError::Kind::MalformedJson},
        {"number", "1", CodecError::Kind::MalformedJson},
        {"not JSON", "type=ping", CodecError::Kind::MalformedJson},
        {"truncated", R"({"type":"x")", CodecError::Kind::MalformedJson},
        {"invalid UTF-8 in a string", "{\"x\":\"\xC3\x28\"}", CodecError::Kind::MalformedJson},
        {"escaped byte that is not UTF-8", "{\"x\":\"\\\xA5\"}", CodecError::Kind::MalformedJson},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Field 1 is valid in each row, so the error must come from the text in field 255, and the
        // message prefix has to say so.
        auto decoded = decodeEnvelopeToEvent(Wire().str(1, "t").str(255, c.json.toStdString()).bytes());
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().kind, c.kind);
        EXPECT_TRUE(decoded.error().message.startsWith(QStringLiteral("jsonFallback: ")));
    }
}

TEST(ParseEnvelope, ReportsTheEnvelopeFieldsAndWhichPayload) {
    struct Case {
        const char* name;
        QByteArray bytes;
        WsEnvelope_Payload payload;
        const char* text;
    };
    // A sub-message of length zero still selects its oneof member, so msg(78) reports
    // friendRejectSuccessResponse and not notSet.
    const Case cases[] = {
        {"none", Wire().str(1, "t").str(2, "r"), pb::WsEnvelope::PAYLOAD_NOT_SET, "WsEnvelope_Payload.notSet"},
        {"JSON", Wire().str(255, "{}"), pb::WsEnvelope::kJsonFallback, "WsEnvelope_Payload.jsonFallback"},
        {"first member", Wire().msg(10), pb::WsEnvelope::kAuthRequest, "WsEnvelope_Payload.authRequest"},
        {"last typed member", Wire().msg(200), pb::WsEnvelope::kErrorMessage, "WsEnvelope_Payload.errorMessage"},
        {"empty member", Wire().msg(78), pb::WsEnvelope::kFriendRejectSuccessResponse,
         "WsEnvelope_Payload.friendRejectSuccessResponse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto envelope = envelopeFromBuffer(c.bytes);
        ASSERT_TRUE(envelope.ok());
        EXPECT_EQ(whichPayload(envelope.value()), c.payload);
        EXPECT_EQ(payloadText(whichPayload(envelope.value())), QString::fromUtf8(c.text));
    }
    auto envelope = envelopeFromBuffer(Wire().str(1, "t").str(2, "r").bytes());
    EXPECT_EQ(envelope.value().type(), "t");
    EXPECT_EQ(envelope.value().request_id(), "r");
    // No payload was on the wire; the getter of a oneof member that is not set returns its
    // default, here an empty string.
    EXPECT_EQ(envelope.value().json_fallback(), "");
}

}  // namespace
}  // namespace qv::protocol
