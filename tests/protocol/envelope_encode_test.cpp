/*
 * Encodes commands built as QVariantMap or QJsonObject and checks the envelope bytes, or the error
 * when a value has no exact JSON form. Field 1 carries the command's type and field 255 the whole
 * command as JSON text, type included. The result is checked against golden bytes, through
 * protoc's raw decoder run as a child process, and by reading it back with envelopeFromBuffer and
 * decodeEnvelopeToEvent.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <QVariantList>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "event_text.h"
#include "protocol/ws_envelope_codec.h"
#include "wire.h"

namespace qv::protocol {
namespace {

using test::eventText;
using test::jsonText;
using test::Wire;

// What protoc itself reads in the bytes, without our schema.
QString protocDecodeRaw(const QByteArray& bytes) {
    QProcess protoc;
    protoc.start(QStringLiteral(QV_PROTOC_EXECUTABLE), {QStringLiteral("--decode_raw")});
    // Failures come back as text instead of stopping the test, so the caller's comparison with the
    // expected output fails and shows the reason.
    if (!protoc.waitForStarted(10000)) {
        return QStringLiteral("<protoc did not start>");
    }
    protoc.write(bytes);
    // protoc reads standard input to its end; without closing the channel it would wait for more
    // and run into the timeout.
    protoc.closeWriteChannel();
    if (!protoc.waitForFinished(10000) || protoc.exitCode() != 0) {
        return QStringLiteral("<protoc failed: %1>").arg(QString::fromUtf8(protoc.readAllStandardError()));
    }
    return QString::fromUtf8(protoc.readAllStandardOutput());
}

struct GoldenCase {
    const char* name;
    WsCommand command;
    QByteArray bytes;
    const char* decodeRaw;
};

TEST(EncodeJsonAsEnvelope, WritesTheGoldenBytesThatProtocReadsAndThatDecodeBack) {
    // The tag of field 255 with wire type 2 is 255 * 8 + 2 = 2042, which as a varint is FA 0F. In
    // the ping row 0F follows, the 15 bytes of {"type":"ping"}.
    const GoldenCase cases[] = {
        {"ping", WsCommand{{"type", "ping"}},
         Wire().raw({0x0A, 0x04}).raw("ping").raw({0xFA, 0x0F, 0x0F}).raw("{\"type\":\"ping\"}"),
         "1: \"ping\"\n255: \"{\\\"type\\\":\\\"ping\\\"}\"\n"},
        // No "type": field 1 is still written, as an empty string.
        {"no type", WsCommand{{"a", 1}}, Wire().raw({0x0A, 0x00}).raw({0xFA, 0x0F, 0x07}).raw("{\"a\":1}"),
         "1: \"\"\n255: \"{\\\"a\\\":1}\"\n"},
        // The request id stays inside the JSON text; envelope field 2 is absent.
        {"request id", WsCommand{{"type", "sync"}, {"requestId", "r1"}},
         Wire().str(1, "sync").str(255, "{\"requestId\":\"r1\",\"type\":\"sync\"}"),
         "1: \"sync\"\n255: \"{\\\"requestId\\\":\\\"r1\\\",\\\"type\\\":\\\"sync\\\"}\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = encodeJsonAsEnvelope(c.command);
        ASSERT_TRUE(encoded.ok()) << encoded.error().message.toStdString();
        EXPECT_EQ(encoded.value().toHex(' '), c.bytes.toHex(' '));
        EXPECT_EQ(protocDecodeRaw(encoded.value()), QString::fromUtf8(c.decodeRaw));

        auto decoded = decodeEnvelopeToEvent(encoded.value());
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        // This also holds for the row without a type: field 1 is an empty string there, and the
        // decoder does not turn that into a "type" key.
        EXPECT_EQ(eventText(decoded.value()), eventText(c.command));
    }
    // Field 1 takes 2 + 4 bytes, tag and length of field 255 take 3, and the JSON text 15: 24 in
    // all.
    EXPECT_EQ(encodeJsonAsEnvelope(WsCommand{{"type", "ping"}}).value().size(), 24);
}

// The comparison is on raw bytes, so key order, spacing and escapes count too. Keys come out
// sorted, as QVariantMap keeps them, non-ASCII text stays unescaped, an invalid QVariant becomes
// null, and 9007199254740993, which a double cannot hold, keeps its last digit.
TEST(EncodeJsonAsEnvelope, JsonTextIsCompactUtf8AndKeepsIntegersExact) {
    const WsCommand command{
        {"type", "chat_message"},
        {"content", QString::fromUtf8("你好 👋 \"q\"")},
        {"seqId", qlonglong(9007199254740993LL)},
        {"mentions", QStringList{"u1", "u2"}},
        {"replyTo", QVariant()},
        {"data", QVariantMap{{"n", -1}, {"ok", true}, {"r", 0.5}, {"list", QVariantList{1, "x"}}}},
    };
    auto encoded = encodeJsonAsEnvelope(command);
    ASSERT_TRUE(encoded.ok()) << encoded.error().message.toStdString();
    auto envelope = envelopeFromBuffer(encoded.value());
    ASSERT_TRUE(envelope.ok());
    EXPECT_FALSE(envelope.value().has_request_id());
    EXPECT_EQ(envelope.value().type(), "chat_message");
    EXPECT_EQ(QByteArray::fromStdString(envelope.value().json_fallback()),
              QByteArray("{\"content\":\"你好 👋 \\\"q\\\"\",\"data\":{\"list\":[1,\"x\"],\"n\":-1,"
                         "\"ok\":true,\"r\":0.5},\"mentions\":[\"u1\",\"u2\"],\"replyTo\":null,"
                         "\"seqId\":9007199254740993,\"type\":\"chat_message\"}"));
}

// A null or invalid type counts as no type: encoding succeeds and field 1 is written empty. A
// number, bool or list is refused rather than converted to text.
TEST(EncodeJsonAsEnvelope, TypeMustBeTextWhenPresent) {
    struct Case {
        const char* name;
        QVariant type;
        bool ok;
        std::string writtenType;
    };
    const Case cases[] = {
        {"text", QString("ping"), true, "ping"},
        {"empty text", QString(""), true, ""},
        {"null", QVariant::fromValue(nullptr), true, ""},
        {"invalid variant", QVariant(), true, ""},
        {"number", 5, false, ""},
        {"bool", true, false, ""},
        {"list", QVariantList{"ping"}, false, ""},
        // An unpaired surrogate cannot be written as UTF-8 into field 1.
        {"unpaired surrogate", QString(QStringLiteral("p") + QChar(0xD800)), false, ""},
        {"astral character", QString::fromUtf8("p👋"), true, "p\xF0\x9F\x91\x8B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fromMap = encodeJsonAsEnvelope(WsCommand{{"type", c.type}, {"x", 1}});
        // Both overloads get the same command and must agree on success, error kind and bytes.
        auto fromObject = encodeJsonAsEnvelope(QJsonObject{{"type", QJsonValue::fromVariant(c.type)}, {"x", 1}});
        ASSERT_EQ(fromMap.ok(), c.ok);
        ASSERT_EQ(fromObject.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(fromMap.error().kind, CodecError::Kind::InvalidCommand);
            EXPECT_EQ(fromObject.error().kind, CodecError::Kind::InvalidCommand);
            continue;
        }
        EXPECT_EQ(fromMap.value(), fromObject.value());
        auto envelope = envelopeFromBuffer(fromMap.value());
        ASSERT_TRUE(envelope.ok());
        // Tells a field written as an empty string from one that is absent, which type() alone
        // cannot.
        EXPECT_TRUE(envelope.value().has_type());
        EXPECT_EQ(envelope.value().type(), c.writtenType);
    }
}

// QJsonDocument would quietly write these as null or as some text; a command
// must leave exactly as built or not at all.
TEST(EncodeJsonAsEnvelope, FailsOnValuesWithoutAnExactJsonForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        WsCommand command;
        const char* path;
    };
    // The message must quote the path to the offending value: map keys joined by dots, list
    // positions counted from zero in brackets. The URL is the second element of items, so its path
    // is items[1].
    const Case cases[] = {
        {"NaN", {{"type", "t"}, {"ratio", nan}}, "\"ratio\""},
        {"infinity deep in a map", {{"data", QVariantMap{{"inner", QVariantMap{{"v", inf}}}}}}, "\"data.inner.v\""},
        {"object in a list", {{"items", QVariantList{1, QUrl("https://x")}}}, "\"items[1]\""},
        {"unsigned above int64", {{"n", qulonglong(std::numeric_limits<qulonglong>::max())}}, "\"n\""},
        {"NaN inside a QJsonValue", {{"j", QVariant::fromValue(QJsonValue(nan))}}, "\"j\""},
        {"bytes", {{"raw", QByteArray("x")}}, "\"raw\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = encodeJsonAsEnvelope(c.command);
        ASSERT_FALSE(encoded.ok());
        EXPECT_EQ(encoded.error().kind, CodecError::Kind::InvalidCommand);
        EXPECT_TRUE(encoded.error().message.contains(QString::fromUtf8(c.path)))
            << encoded.error().message.toStdString();
    }

    // The QJsonObject overload must apply the same check, since a QJsonArray can hold an infinity
    // in memory.
    auto fromObject = encodeJsonAsEnvelope(QJsonObject{{"type", "t"}, {"a", QJsonArray{1, inf}}});
    ASSERT_FALSE(fromObject.ok());
    EXPECT_TRUE(fromObject.error().message.contains(QStringLiteral("\"a[1]\"")));
}

// An unsigned value is accepted as long as it fits int64: 9223372036854775807 passes here, while
// the largest unsigned 64-bit number is refused in the test above.
TEST(EncodeJsonAsEnvelope, LargestIntegersAndEmptyContainersSurviveTheRoundTrip) {
    const WsCommand command{
        {"type", "t"},
        {"max", std::numeric_limits<qlonglong>::max()},
        {"min", std::numeric_limits<qlonglong>::min()},
        {"unsignedInRange", qulonglong(std::numeric_limits<qlonglong>::max())},
        {"emptyList", QVariantList{}},
        {"emptyMap", QVariantMap{}},
        {"hash", QVariantHash{{"k", "v"}}},
    };
    auto encoded = encodeJsonAsEnvelope(command);
    ASSERT_TRUE(encoded.ok()) << encoded.error().message.toStdString();
    auto decoded = decodeEnvelopeToEvent(encoded.value());
    ASSERT_TRUE(decoded.ok());
    // jsonText brings the literal into the same canonical form, so its key order and line breaks
    // do not matter.
    EXPECT_EQ(eventText(decoded.value()), jsonText(R"({"type":"t","max":9223372036854775807,"min":-9223372036854775808,
                          "unsignedInRange":9223372036854775807,"emptyList":[],"emptyMap":{},
                          "hash":{"k":"v"}})"));
    EXPECT_EQ(decoded.value().value("max").toLongLong(), std::numeric_limits<qlonglong>::max());
}

}  // namespace
}  // namespace qv::protocol
