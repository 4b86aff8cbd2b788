/*
 * Pins down how loosely typed payload values are turned into numbers, texts, flags and ids, and
 * how user maps and conversation events are brought to one shape. Most tests are tables that feed
 * a value or a small JSON text to one reader. The json helper decodes the text first, so the
 * readers meet the same variant types that decoded JSON produces. The rows mark where a value
 * counts as absent, blank or of the wrong type, since each reader draws that line differently.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cmath>

#include "core/sdk/payload_readers.h"

namespace qv {
namespace {

// Text that doesn't parse to an object gives an empty map without any error, so a typo in a row
// would show up as missing keys.
QVariantMap json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).toVariant().toMap(); }

TEST(PayloadReaders, ToIntOr) {
    struct Case {
        QVariant value;
        qint64 fallback;
        qint64 expected;
    };
    // Strings are trimmed and may carry a sign and a 0x prefix, but the whole text must be an
    // integer: "1e3" and a bare "0x" give the fallback. Doubles lose their fraction towards zero,
    // so -3.9 becomes -3. The value 9007199254740993 is 2^53 + 1, which a double can't hold, so a
    // detour through double would return a number one lower.
    const Case cases[] = {
        {QStringLiteral("42"), 0, 42},
        {QStringLiteral(" 7 "), 0, 7},
        {QStringLiteral("010"), 0, 10},  // decimal, never octal
        {QStringLiteral("0x1f"), 0, 31},
        {QStringLiteral("-0x10"), 0, -16},
        {QStringLiteral("+5"), 0, 5},
        {QStringLiteral("-12"), 0, -12},
        {QStringLiteral("abc"), 0, 0},
        {QStringLiteral("1e3"), -1, -1},
        {QStringLiteral("0x"), -1, -1},
        {QStringLiteral("--1"), -1, -1},
        {QStringLiteral(""), 9, 9},
        {QStringLiteral("99999999999999999999"), -1, -1},  // out of range
        {true, 0, 0},
        {3.9, 0, 3},
        {-3.9, 0, -3},
        {std::nan(""), 4, 4},
        {QVariant(), 5, 5},
        {QVariant::fromValue(nullptr), 5, 5},
        {QVariant::fromValue<qint64>(9007199254740993LL), 0, 9007199254740993LL},
        {QVariant(QVariantMap{{QStringLiteral("a"), 1}}), 6, 6},
        {QVariant(QVariantList{1}), 6, 6},
    };
    for (const Case& c : cases) {
        // The fallback differs between rows, so a returned fallback can be told from a parsed
        // value: an empty string gives 9 and a null variant 5.
        EXPECT_EQ(toIntOr(c.value, c.fallback), c.expected) << c.value.toString().toStdString();
    }
    // Integers decoded from JSON keep their exact value.
    EXPECT_EQ(toIntOr(json(R"({"n": 9007199254740993})").value(QStringLiteral("n"))), 9007199254740993LL);
}

// The two readers differ on blanks: toStringOrEmpty returns " x " untouched and turns null into an
// empty string, while trimToNull strips the text and reports blank or null as no value.
TEST(PayloadReaders, ToStringOrEmptyAndTrimToNull) {
    EXPECT_EQ(toStringOrEmpty(QVariant()), QString());
    EXPECT_EQ(toStringOrEmpty(12), QStringLiteral("12"));
    EXPECT_EQ(toStringOrEmpty(3.5), QStringLiteral("3.5"));
    EXPECT_EQ(toStringOrEmpty(true), QStringLiteral("true"));
    EXPECT_EQ(toStringOrEmpty(QStringLiteral(" x ")), QStringLiteral(" x "));
    EXPECT_EQ(trimToNull(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(trimToNull(QVariant()), std::nullopt);
    EXPECT_EQ(trimToNull(QStringLiteral(" a ")), std::optional<QString>(QStringLiteral("a")));
}

TEST(PayloadReaders, IsDirectConversation) {
    struct Case {
        const char* map;
        bool direct;
    };
    // The type must be the number 0 itself: the string "0" is refused, and 0.5 is not truncated to
    // 0. The peer id must be a string that isn't blank, under either spelling, and a null under
    // the first spelling lets the second one count.
    const Case cases[] = {
        {R"({"type": 0, "peerUserId": "u1"})", true},
        {R"({"type": 0, "peer_user_id": "u1"})", true},
        {R"({"type": 0, "peerUserId": null, "peer_user_id": "u1"})", true},
        {R"({"type": 0, "peerUserId": "  "})", false},
        {R"({"type": "0", "peerUserId": "u1"})", false},
        {R"({"type": 0.5, "peerUserId": "u1"})", false},
        {R"({"type": 1, "peerUserId": "u1"})", false},
        {R"({"type": 0, "peerUserId": 7})", false},
        {R"({"peerUserId": "u1"})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDirectConversationMap(json(c.map)), c.direct) << c.map;
    }
}

TEST(PayloadReaders, ExtractConversationIdKeyOrder) {
    struct Case {
        const char* map;
        bool includeId;
        std::optional<QString> expected;
    };
    // The keys are tried in the order conversationId, convId, conversation_id, and then id if
    // includeId is set. Null and empty values are passed over, but a single blank is taken as an
    // id, and the number 12 becomes "12".
    const Case cases[] = {
        {R"({"conversationId": "", "convId": "c1"})", false, QStringLiteral("c1")},
        {R"({"conversationId": 12})", false, QStringLiteral("12")},
        {R"({"conversationId": null, "conversation_id": "c3"})", false, QStringLiteral("c3")},
        {R"({"convId": "c2", "conversation_id": "c3"})", false, QStringLiteral("c2")},
        {R"({"conversationId": " ", "convId": "c2"})", false, QStringLiteral(" ")},  // not trimmed
        {R"({"id": "c9"})", false, std::nullopt},
        {R"({"id": "c9"})", true, QStringLiteral("c9")},
        {R"({"conversation_id": "c3", "id": "c9"})", true, QStringLiteral("c3")},
        {R"({})", true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extractConversationId(json(c.map), c.includeId), c.expected) << c.map;
    }
}

TEST(PayloadReaders, ConversationIdsThatCouldNameAFolderAreRefused) {
    // Two dots are refused even inside a name such as "a..b", and so are both kinds of slash and a
    // line break. An empty id is accepted here, so callers that need one must check for it
    // themselves.
    const struct {
        const char* id;
        bool acceptable;
    } cases[] = {
        {"", true},    {"grp_demo", true}, {"p2p_1001_1002", true}, {"会话.一", true}, {"a..b", false},
        {"..", false}, {"../etc", false},  {"a/b", false},          {"a\\b", false},   {"a\nb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAcceptableConversationId(QString::fromUtf8(c.id)), c.acceptable) << c.id;
    }
}

TEST(PayloadReaders, NormalizeUserMap) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The first key that is present wins, even when its value is then dropped as blank. In the
    // last row avatarUrl is " ", so avatar "x" is not used and no avatarUrl comes out. Null counts
    // as absent, which is why the second row reaches userId and trims it. Numbers become text, as
    // with 42.
    const Case cases[] = {
        // An empty "id" is present, so "userId" is not consulted.
        {R"({"id": "", "userId": "u1"})", R"({})"},
        {R"({"id": null, "userId": " u1 "})", R"({"userId": "u1"})"},
        {R"({"id": 42, "username": "bob", "name": "Bob", "avatar": "a.png"})",
         R"({"userId": "42", "username": "bob", "displayName": "Bob", "avatarUrl": "a.png"})"},
        {R"({"displayName": "D", "name": "N", "avatarUrl": " ", "avatar": "x"})", R"({"displayName": "D"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeUserMap(json(c.in)), json(c.out)) << c.in;
    }
}

TEST(PayloadReaders, ToBoolDefaultTrue) {
    struct Case {
        QVariant value;
        bool expected;
    };
    // Only an explicit no gives false: the flag itself, a numeric zero, or the texts "false" and
    // "0" after trimming and ignoring case. Other values, null and an empty map included, count as
    // true.
    const Case cases[] = {
        {false, false},
        {true, true},
        {0, false},
        {0.0, false},
        {2, true},
        {QStringLiteral(" FALSE "), false},
        {QStringLiteral("0"), false},
        {QStringLiteral("yes"), true},
        {QStringLiteral("1"), true},
        {QVariant(), true},
        {QVariant(QVariantMap()), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toBoolDefaultTrue(c.value), c.expected) << c.value.toString().toStdString();
    }
}

TEST(PayloadReaders, NormalizeConversationEvent) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The id found for the event is written to the top level and into the data. In the first row
    // "c1" is read from id, set as conversationId, and then put into the data map under both keys.
    // In a list each map is treated by itself, and the bare 5 passes through. In the last row data
    // gains no id, because the type isn't conversation_updated.
    const Case cases[] = {
        {R"({"type": "conversation_updated", "id": "c1", "data": {"name": "n"}})",
         R"({"type": "conversation_updated", "id": "c1", "conversationId": "c1",
             "data": {"name": "n", "conversationId": "c1", "id": "c1"}})"},
        // Only conversation_updated reads and fills "id".
        {R"({"type": "new_message", "id": "m1", "data": {"conversationId": "c2"}})",
         R"({"type": "new_message", "id": "m1", "conversationId": "c2", "data": {"conversationId": "c2"}})"},
        // A list item that names its own conversation keeps it.
        {R"({"type": "conversation_updated", "conversationId": "c1",
             "data": [{"conversationId": "c7"}, {"x": 1}, 5]})",
         R"({"type": "conversation_updated", "conversationId": "c1",
             "data": [{"conversationId": "c7", "id": "c7"}, {"x": 1, "conversationId": "c1", "id": "c1"}, 5]})"},
        // Nothing to go by: unchanged.
        {R"({"type": "ping", "data": {"a": 1}})", R"({"type": "ping", "data": {"a": 1}})"},
        // A blank top-level id is filled from the data map.
        {R"({"type": "x", "conversationId": "", "data": {"convId": "c4"}})",
         R"({"type": "x", "conversationId": "c4", "data": {"convId": "c4", "conversationId": "c4"}})"},
    };
    for (const Case& c : cases) {
        // The event is changed in place, so each row needs its own copy to work on.
        QVariantMap event = json(c.in);
        normalizeConversationEvent(event);
        EXPECT_EQ(event, json(c.out)) << c.in;
    }
}

}  // namespace
}  // namespace qv
