/*
 * Decodes plain JSON text, without an envelope, into an event map and checks both what comes out
 * and what is refused. The first test feeds one object through the QString and the byte overload;
 * the second is a table of texts that must yield an error with the given kind and a non-empty
 * message.
 */
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include "event_text.h"
#include "protocol/json_event_decoder.h"

namespace qv::protocol {
namespace {

using test::eventText;
using test::jsonText;

TEST(DecodeJsonEvent, AnObjectBecomesTheEventWithExactIntegers) {
    const QByteArray text = QByteArray(R"({"type":"new_message","data":{"seqId":9007199254740993,)") +
                            R"("content":"你好","mentions":["u1"],"ratio":0.5,"reply":null}})";
    for (bool fromQString : {false, true}) {
        SCOPED_TRACE(fromQString ? "QString" : "UTF-8 bytes");
        auto event = fromQString ? decodeJsonEvent(QString::fromUtf8(text)) : decodeJsonEvent(text);
        ASSERT_TRUE(event.ok()) << event.error().message.toStdString();
        EXPECT_EQ(eventText(event.value()), jsonText(text.constData()));
        const QVariantMap data = event.value().value("data").toMap();
        // Pins the stored type too: the value must be a 64-bit integer, since a double would round
        // 9007199254740993 to 9007199254740992.
        EXPECT_EQ(data.value("seqId").typeId(), QMetaType::LongLong);
        EXPECT_EQ(data.value("seqId").toLongLong(), 9007199254740993LL);
        EXPECT_EQ(data.value("content").toString(), QString::fromUtf8("你好"));
        EXPECT_TRUE(data.value("reply").isNull());
    }
}

TEST(DecodeJsonEvent, AnythingButAJsonObjectIsAnError) {
    struct Case {
        const char* name;
        QByteArray text;
        CodecError::Kind kind;
    };
    // Only the text that parses as an array gets NotAnObject; a bare string counts as malformed.
    // The 5000 nested arrays are balanced, yet the parser gives up on their depth, so they are
    // malformed as well, and 1e400 is beyond the largest double, about 1.8e308.
    const Case cases[] = {
        {"array", "[{\"type\":\"x\"}]", CodecError::Kind::NotAnObject},
        {"empty", "", CodecError::Kind::MalformedJson},
        {"blank", "  \n", CodecError::Kind::MalformedJson},
        {"scalar", "\"type\"", CodecError::Kind::MalformedJson},
        {"truncated", "{\"type\":", CodecError::Kind::MalformedJson},
        {"trailing garbage", "{\"type\":\"x\"} x", CodecError::Kind::MalformedJson},
        {"invalid UTF-8", "{\"type\":\"\xFF\xFE\"}", CodecError::Kind::MalformedJson},
        {"overlong UTF-8", "{\"type\":\"\xC0\xAF\"}", CodecError::Kind::MalformedJson},
        // Qt alone would read this as the Latin-1 character U+00A5.
        {"escaped byte that is not UTF-8", "{\"type\":\"\\\xA5\"}", CodecError::Kind::MalformedJson},
        {"invalid UTF-8 outside strings", "{\"type\":\"x\"\xFF}", CodecError::Kind::MalformedJson},
        {"number out of range", "{\"n\":1e400}", CodecError::Kind::MalformedJson},
        {"nested too deeply", QByteArray(5000, '[') + QByteArray(5000, ']'), CodecError::Kind::MalformedJson},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto event = decodeJsonEvent(c.text);
        ASSERT_FALSE(event.ok());
        EXPECT_EQ(event.error().kind, c.kind);
        EXPECT_FALSE(event.error().message.isEmpty());
    }
}

}  // namespace
}  // namespace qv::protocol
