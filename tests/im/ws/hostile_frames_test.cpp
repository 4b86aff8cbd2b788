// Thousands of malformed and hostile frames over the real socket, then one
// valid message: the client must survive all of them, keep its connection
// and still store the message.

#include <random>

#include "protocol/ws_envelope_codec.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

// Every type the client dispatches, minus the ones that end the session by
// design (a forced logout is the right answer to those, not a fault).
const QStringList& dispatchedTypes() {
    // Types that force a logout must stay out of this list, because the tests expect the client to
    // be authenticated at the end. The last two entries, an unknown name and an empty one, cover
    // types that have no handler.
    static const QStringList types{"batch",
                                   "pull_log_cmd",
                                   "media_keys_push",
                                   "pong",
                                   "error",
                                   "new_device_login",
                                   "new_message",
                                   "message_sent_ack",
                                   "message_send_failed",
                                   "message_recalled",
                                   "message_deleted",
                                   "message_delete_success",
                                   "conversation_updated",
                                   "v3_conversation_list_response",
                                   "v3_query_messages_response",
                                   "sync_response",
                                   "v3_sync_response",
                                   "v3_batch_sync_response",
                                   "read_point_updated",
                                   "group_settings_updated",
                                   "group_announcement_updated",
                                   "group_members_response",
                                   "group_member_left",
                                   "group_quit_success",
                                   "group_disbanded",
                                   "userInfo",
                                   "userInfo_response",
                                   "profile_updated",
                                   "friend_accepted_notification",
                                   "friend_deleted_notification",
                                   "friend_request_notification",
                                   "moment_deleted",
                                   "typing_status",
                                   "presence_response",
                                   "meeting_ended",
                                   "incoming_call",
                                   "call_ended",
                                   "pin_message_success",
                                   "active_sessions_response",
                                   "wallet_updated",
                                   "no_such_type",
                                   ""};
    return types;
}

// Opens and closes the same number of levels, so the result is well-formed and only its depth is
// unusual: nested(2, true) gives [[1]] and nested(2, false) gives {"a":{"a":1}}.
QString nested(int depth, bool arrays) {
    QString open = arrays ? QStringLiteral("[") : QStringLiteral("{\"a\":");
    QString close = arrays ? QStringLiteral("]") : QStringLiteral("}");
    return open.repeated(depth) + QStringLiteral("1") + close.repeated(depth);
}

// Values that break naive readers: wrong kinds, extremes, odd text.
const QStringList& hostileValues() {
    // Each entry is raw JSON text, with its own quotes where it is a string, and is pasted into a
    // frame without escaping. The integers sit on the edges of 64 bits: the largest and smallest
    // signed values, and 2^64, one more than an unsigned value can hold. None of the entries is an
    // empty C++ string, which nextText() relies on.
    static const QStringList values{"null",
                                    "true",
                                    "0",
                                    "-1",
                                    "1e308",
                                    "-1e308",
                                    "9223372036854775807",
                                    "-9223372036854775808",
                                    "18446744073709551616",
                                    "3.5",
                                    "\"\"",
                                    "\"abc\"",
                                    "\"0x1f\"",
                                    "\"\\ud800\"",
                                    "\"\\u0000\"",
                                    "[]",
                                    "{}",
                                    "[null,1,\"x\",{}]",
                                    "{\"id\":{},\"seqId\":\"x\",\"conversationId\":[1]}",
                                    "{\"conversationId\":\"c-hostile\",\"seqId\":1e300,\"id\":\"m\"}",
                                    "{\"messages\":{\"type\":\"new_message\"}}",
                                    nested(200, true),
                                    nested(200, false)};
    return values;
}

// Produces a repeatable stream of bad frames from one seeded generator. The caller asks nextText()
// first and calls nextBinary() only when that returns an empty string. Both draw from the same
// generator, so adding, removing or reordering a draw changes all the frames that follow.
class HostileFrames {
public:
    explicit HostileFrames(quint32 seed) : random_(seed) {}

    // A text frame, or an empty string when the next frame is binary.
    QString nextText() {
        const auto& types = dispatchedTypes();
        const auto& values = hostileValues();
        const QString type = types[pick(types.size())];
        const QString value = values[pick(values.size())];
        // pick(9) gives 0 to 8. Cases 0 to 7 return text that is never empty, and 8 falls to the
        // default, so about one frame in nine is binary, roughly 1,100 of 10,000.
        switch (pick(9)) {
            case 0:  // not JSON at all, or cut short
                return QStringLiteral("{\"type\":\"") + type + QStringLiteral("\",\"data\":{");
            case 1:  // JSON, but not an object
                return value;
            case 2:  // the type of the wrong kind
                return QStringLiteral("{\"type\":") + value + QStringLiteral(",\"data\":{}}");
            case 3:  // a known type whose data is anything
                return QStringLiteral("{\"type\":\"") + type + QStringLiteral("\",\"data\":") + value + "}";
            case 4:  // fields of the wrong kind at the top level
                // The same value goes into all three fields, so a single frame tries it as an id,
                // as a number and as a list.
                return QStringLiteral("{\"type\":\"") + type + QStringLiteral("\",\"conversationId\":") + value +
                       QStringLiteral(",\"seqId\":") + value + QStringLiteral(",\"messages\":") + value + "}";
            case 5:  // nesting beyond what the parser accepts
                return QStringLiteral("{\"type\":\"") + type + QStringLiteral("\",\"data\":") + nested(2000, true) +
                       "}";
            case 6:  // a batch of hostile events, itself holding a batch
                // With value null and type pong this gives
                // {"type":"batch","messages":[null,{"type":"batch","messages":[{"type":"pong","data":null}]}]}:
                // a bad entry comes first, and the inner batch must be handled after it.
                return QStringLiteral("{\"type\":\"batch\",\"messages\":[") + value +
                       QStringLiteral(",{\"type\":\"batch\",\"messages\":[{\"type\":\"") + type +
                       QStringLiteral("\",\"data\":") + value + "}]}]}";
            case 7: {  // a long text (decoded off the UI thread)
                // 12,000 characters of three UTF-8 bytes each, about 36 kB of content in
                // well-formed JSON.
                return QStringLiteral("{\"type\":\"") + type + QStringLiteral("\",\"data\":{\"content\":\"") +
                       QString(12000, QChar(u'字')) + QStringLiteral("\"}}");
            }
            default:
                return {};
        }
    }

    // Random bytes, or a valid envelope cut or corrupted at a random place.
    QByteArray nextBinary() {
        QByteArray bytes;
        if (pick(2) == 0) {
            // The length is 0 to 63, so an empty binary frame is possible too.
            bytes.resize(int(pick(64)));
            for (char& c : bytes) {
                c = char(pick(256));
            }
            return bytes;
        }
        // Starts from a real envelope so that the damage lands inside a structure the decoder
        // recognises, which gets further than random bytes. If encoding fails, two fixed bytes
        // take its place.
        const auto envelope = protocol::encodeJsonAsEnvelope(
            QJsonObject{{"type", "new_message"}, {"data", QJsonObject{{"id", "b"}, {"conversationId", "c-hostile"}}}});
        bytes = envelope.ok() ? envelope.value() : QByteArray("\x0a\x05", 2);
        // Guards the pick below, which needs a size of at least 1.
        if (bytes.isEmpty()) {
            return bytes;
        }
        // The position runs from 0 to size - 1, so truncating there removes at least one byte and
        // may leave none.
        const int at = int(pick(bytes.size()));
        if (pick(2) == 0) {
            bytes.truncate(at);
        } else {
            // The mask is 1 to 255 and never 0, so the byte is certain to change: 0x0a with mask
            // 0x01 becomes 0x0b.
            bytes[at] = char(bytes[at] ^ char(1 + pick(255)));  // also invalid UTF-8 in text fields
        }
        return bytes;
    }

private:
    // Returns 0 to n - 1, both included. n must be at least 1: for 0 the upper bound would wrap to
    // 4294967295, and the result would be no valid index.
    quint32 pick(qsizetype n) { return std::uniform_int_distribution<quint32>(0, quint32(n - 1))(random_); }

    std::mt19937 random_;
};

class HostileFramesTest : public WsFixture {};

TEST_F(HostileFramesTest, TenThousandBadFramesThenAValidMessageStillArrivesAndIsStored) {
    const WsAccount account = makeAccount("alice");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    ImDatabase* db = databases.back().get();

    // The seed is fixed, so a failing run can be repeated with the same frames.
    HostileFrames frames(20261215);
    int sent = 0;
    while (sent < 10'000) {
        const QString text = frames.nextText();
        if (text.isEmpty()) {
            realtime->pushRawBinary(account.userId, frames.nextBinary());
        } else {
            realtime->pushRawText(account.userId, text);
        }
        ++sent;
        if (sent % 500 == 0) {
            QCoreApplication::processEvents();  // let the socket drain as a real peer would
        }
    }

    bool arrived = false;
    // Connected only after the flood and matched on the id, so hostile events that also reach
    // messageEvent cannot set the flag.
    auto connection = QObject::connect(&client, &WsClient::messageEvent, [&](const QVariantMap& event) {
        if (event.value("data").toMap().value("id") == QLatin1String("m-final")) {
            arrived = true;
        }
    });
    realtime->pushEvent(account.userId, {{"type", "new_message"},
                                         {"data", QVariantMap{{"id", "m-final"},
                                                              {"conversationId", "c-final"},
                                                              {"seqId", 1},
                                                              {"senderId", "9"},
                                                              {"content", "still here"},
                                                              {"contentType", 0},
                                                              {"createdAt", 1000}}}});
    ASSERT_TRUE(waitUntil([&] { return arrived; }, 60'000));
    // The handler refers to a local variable, so it is removed once it has done its work.
    QObject::disconnect(connection);
    EXPECT_TRUE(client.isAuthenticated());

    QVariantList rows;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The event and the stored row are waited for separately, since seeing the signal does
            // not show that the write has finished. The rows stay in the outer variable for the
            // content check below.
            rows = runTask(db->messages().queryMessagesBySeq(QStringLiteral("c-final"), {}));
            return !rows.isEmpty();
        },
        10'000));
    EXPECT_EQ(rows.first().toMap().value("content").toString(), QStringLiteral("still here"));
}

// A complete, valid message. The sequence number is fixed at 1, so callers give each message its
// own conversation.
QVariantMap chatEvent(const QString& id, const QString& conversationId, const QString& content) {
    return {{"type", "new_message"},
            {"data", QVariantMap{{"id", id},
                                 {"conversationId", conversationId},
                                 {"seqId", 1},
                                 {"senderId", "9"},
                                 {"content", content},
                                 {"contentType", 0},
                                 {"createdAt", 1000}}}};
}

// Wraps the event from the inside out, one batch per level: with levels 2 the result is a batch
// holding a batch holding the event, and with 0 the event comes back unchanged.
QVariantMap inBatches(QVariantMap event, int levels) {
    for (int i = 0; i < levels; ++i) {
        event = {{"type", "batch"}, {"messages", QVariantList{event}}};
    }
    return event;
}

// Frames over the size limit and batches nested too deep are refused with a
// log line; what is within the limits still arrives, and the connection
// stays up throughout.
TEST_F(HostileFramesTest, OversizedFramesAndDeepBatchesAreRefusedOnAConnectionThatStays) {
    const WsAccount account = makeAccount("bea");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    ImDatabase* db = databases.back().get();
    // Created before the first oversized frame goes out, so that the refusal's log line falls
    // within the capture.
    ConsoleCapture console;
    auto stored = [&](const char* conversation) {
        return !runTask(db->messages().queryMessagesBySeq(QString::fromLatin1(conversation), {})).isEmpty();
    };

    // The content alone is as long as the limit, one byte per character, so the JSON around it
    // pushes the whole frame over.
    const QString huge(WsClient::kMaxInboundFrameSize, QLatin1Char('x'));
    const QVariantMap oversized = chatEvent("m-huge", "c-huge", huge);
    realtime->pushRawText(
        account.userId,
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(oversized)).toJson(QJsonDocument::Compact)));
    // One byte over the limit, the smallest binary frame that must be refused.
    realtime->pushRawBinary(account.userId, QByteArray(WsClient::kMaxInboundFrameSize + 1, '\x08'));
    // The two nested messages sit on either side of the limit: one level more than kMaxBatchDepth
    // is dropped, exactly kMaxBatchDepth still arrives.
    realtime->pushEvent(account.userId,
                        inBatches(chatEvent("m-deep", "c-deep", "too deep"), WsClient::kMaxBatchDepth + 1));
    realtime->pushEvent(account.userId,
                        inBatches(chatEvent("m-nested", "c-nested", "nested"), WsClient::kMaxBatchDepth));
    // Ids that could name a folder are refused before anything is stored.
    for (const char* id : {"../c-up", "c/sub", "c-..-dots"}) {
        realtime->pushEvent(account.userId, chatEvent(QStringLiteral("m-") + QString::fromLatin1(id),
                                                      QString::fromLatin1(id), QStringLiteral("path")));
    }
    realtime->pushEvent(account.userId, chatEvent("m-final", "c-final", "still here"));

    // The checks for missing rows mean something only after the message sent last is stored and no
    // write is pending. Made earlier, they would pass simply because nothing had been handled yet.
    ASSERT_TRUE(waitUntil([&] { return stored("c-final") && client.pendingPersistence() == 0; }, 30'000));
    for (const char* id : {"../c-up", "c/sub", "c-..-dots"}) {
        EXPECT_FALSE(stored(id)) << id;
    }
    // Refusing the message must not leave a conversation entry behind either.
    EXPECT_EQ(runTask(db->conversations().getConversation(QStringLiteral("c/sub"))).has_value(), false);
    EXPECT_TRUE(stored("c-nested"));
    EXPECT_FALSE(stored("c-deep"));
    EXPECT_FALSE(stored("c-huge"));
    EXPECT_TRUE(console.contains("over the size limit"));
    EXPECT_TRUE(client.isAuthenticated());
    // Being authenticated would also be true after a drop and a new sign-in. A single
    // authentication frame on the server shows that the first connection lasted throughout.
    EXPECT_EQ(realtime->authFrames().size(), 1);
}

}  // namespace
}  // namespace qv::test
