// The cases of the typed messages that the wire or the field-number map can
// get wrong: which bytes a set-but-default field writes, what an absent
// field, list or sub-message reads as, which of two occurrences wins, and
// how a payload renders once it reaches the event consumers.

#include <QByteArray>
#include <string>

#include <gtest/gtest.h>

#include "decode_cases.h"
#include "protocol/field_number_map.h"
#include "protocol/protocol_types.h"
#include "wire.h"

namespace qv::protocol {
namespace {

using test::eventText;
using test::expectEvents;
using test::jsonText;
using test::Wire;

// Gives the wire bytes of a message; the tests compare them as hex or against bytes built with
// Wire, so they pin the format and not merely a round trip.
QByteArray bytesOf(const google::protobuf::Message& message) {
    return QByteArray::fromStdString(message.SerializeAsString());
}

// Reads bytes into a message of type T. A failed parse is recorded with EXPECT, because ASSERT
// cannot be used in a function that returns a value, so the caller goes on with whatever was read.
template <typename T>
T parsed(const QByteArray& bytes) {
    T message;
    EXPECT_TRUE(message.ParseFromArray(bytes.constData(), int(bytes.size())));
    return message;
}

// Fields set to their default are written; fields never set are not.
TEST(ProtocolMessages, SetDefaultsAreWrittenAndUnsetFieldsAreNot) {
    // 0x28 is the tag of field 5 as a varint (5 * 8 + 0), and 00 is the value false.
    pb::AuthRequest auth;
    auth.set_supports_batch(false);
    EXPECT_EQ(bytesOf(auth).toHex(' '), "28 00");

    // pinned() is false in both messages; has_pinned() and the two extra bytes 10 00, field 2 with
    // value 0, tell an explicit false from a field left out.
    pb::SetConversationPinRequest pinSetFalse;
    pinSetFalse.set_conversation_id("c");
    pinSetFalse.set_pinned(false);
    pb::SetConversationPinRequest pinNeverSet;
    pinNeverSet.set_conversation_id("c");
    EXPECT_EQ(bytesOf(pinSetFalse).toHex(' '), "0a 01 63 10 00");
    EXPECT_EQ(bytesOf(pinNeverSet).toHex(' '), "0a 01 63");
    EXPECT_FALSE(parsed<pb::SetConversationPinRequest>(bytesOf(pinSetFalse)).pinned());
    EXPECT_TRUE(parsed<pb::SetConversationPinRequest>(bytesOf(pinSetFalse)).has_pinned());
    EXPECT_FALSE(parsed<pb::SetConversationPinRequest>(bytesOf(pinNeverSet)).has_pinned());

    pb::AuthRequest emptyToken;
    emptyToken.set_token("");
    EXPECT_EQ(bytesOf(emptyToken).toHex(' '), "0a 00");

    // Messages without fields, and containers without a member, are zero bytes.
    EXPECT_TRUE(bytesOf(pb::FriendRejectSuccessResponse()).isEmpty());
    EXPECT_TRUE(bytesOf(pb::StringList()).isEmpty());
    EXPECT_TRUE(bytesOf(pb::GroupOperation()).isEmpty());

    // Selecting a oneof member is information in itself, even if the member has no content: its
    // tag and a length of zero are written, 0a 00 for field 1 and 1a 00 for field 3.
    pb::SessionOperation getSessions;
    getSessions.mutable_get_sessions();
    EXPECT_EQ(bytesOf(getSessions).toHex(' '), "0a 00");
    pb::SessionOperation terminateAll;
    terminateAll.mutable_terminate_all();
    EXPECT_EQ(bytesOf(terminateAll).toHex(' '), "1a 00");

    // Repeated fields: one record per element in list order; none when empty.
    pb::CreateGroupRequest create;
    EXPECT_TRUE(bytesOf(create).isEmpty());
    for (const char* id : {"a", "b", "c"}) {
        create.add_member_ids(id);
    }
    EXPECT_EQ(bytesOf(create), Wire().str(3, "a").str(3, "b").str(3, "c").bytes());

    pb::BatchAck acks;
    acks.add_acks()->set_seq_id(1);
    acks.add_acks()->set_seq_id(2);
    EXPECT_EQ(bytesOf(acks), Wire().msg(1, Wire().varint(1, 1)).msg(1, Wire().varint(1, 2)).bytes());

    // The packed list is one length-delimited record of field 25.
    pb::ConversationDto dto;
    dto.add_mentioned_seq_ids(5);
    dto.add_mentioned_seq_ids(7);
    // Field 25 as length-delimited is 25 * 8 + 2 = 202, which as a varint takes the two bytes ca
    // 01; then come the length 2 and the values 5 and 7.
    EXPECT_EQ(bytesOf(dto).toHex(' '), "ca 01 02 05 07");

    // int64 beyond 2^53 survives a write and a read digit for digit.
    pb::NewMessage message;
    message.set_seq_id(9007199254740993LL);
    EXPECT_EQ(parsed<pb::NewMessage>(bytesOf(message)).seq_id(), 9007199254740993LL);
}

// A getter on an absent field returns the default, and on an absent sub-message a default
// instance, so chained reads need no check first. Reading must not create anything either:
// toFieldNumberMap still gives only field 1 after the reads through reply_to().
TEST(ProtocolMessages, AbsentFieldsReadAsDefaultsAndStayAbsentInTheMap) {
    const auto message = parsed<pb::NewMessage>(Wire().str(1, "m1"));
    EXPECT_FALSE(message.has_reply_to());
    EXPECT_EQ(message.reply_to().message_id(), "");
    EXPECT_EQ(message.reply_to().content_type(), 0);
    EXPECT_TRUE(message.mentions().empty());
    EXPECT_EQ(eventText(toFieldNumberMap(message)), jsonText(R"({"1":"m1"})"));

    EXPECT_EQ(parsed<pb::AuthSuccess>(Wire().str(1, "u")).negotiated_protocol(), "");
    EXPECT_EQ(parsed<pb::CallInvite>(Wire().str(1, "u")).call_type(), pb::CALL_TYPE_AUDIO);
    EXPECT_FALSE(parsed<pb::ConversationUpdated>(QByteArray()).conversation().pinned());
    EXPECT_EQ(parsed<pb::FriendRequestNotification>(QByteArray()).created_at(), 0);
    EXPECT_EQ(parsed<pb::GroupQuitRequest>(QByteArray()).conversation_id(), "");
    EXPECT_EQ(parsed<pb::GetGroupMembersRequest>(QByteArray()).conversation_id(), "");
    EXPECT_EQ(parsed<pb::GroupMemberInfo>(Wire().str(1, "u")).role(), 0);
    EXPECT_FALSE(parsed<pb::GroupMemberInfo>(Wire().str(1, "u")).is_muted());
    EXPECT_TRUE(parsed<pb::SyncResponse>(Wire().str(1, "c")).messages().empty());
    EXPECT_TRUE(parsed<pb::ActiveSessionsResponse>(QByteArray()).sessions().empty());
    EXPECT_FALSE(parsed<pb::DeviceSession>(Wire().str(1, "s")).is_current());
    EXPECT_FALSE(parsed<pb::PresenceResponse>(Wire().str(1, "u")).online());
    EXPECT_TRUE(parsed<pb::WalletRedPacketInfo>(Wire().str(1, "r")).claimed_by().empty());
    EXPECT_FALSE(parsed<pb::WalletRedPacketInfo>(Wire().str(1, "r")).expired());
}

// An enum number the schema does not define leaves the field unset.
TEST(ProtocolMessages, UnknownEnumNumberLeavesTheFieldAbsent) {
    // 5 is not a number of this enum, so the parser sets it aside as an unknown field. The getter
    // then answers audio although the sender wrote something else; code that must tell the two
    // apart has to ask has_call_type() first.
    const auto invite = parsed<pb::CallInvite>(Wire().str(1, "u").varint(2, 5));
    EXPECT_FALSE(invite.has_call_type());
    EXPECT_EQ(invite.call_type(), pb::CALL_TYPE_AUDIO);
    // The outer messages stay present: field 110 and its member 1 render, and only key 2 is
    // missing. A defined number such as 1 renders as a number, not as a name.
    expectEvents({
        {"unknown call type", Wire().msg(110, Wire().msg(1, Wire().str(1, "u").varint(2, 5))),
         R"({"110":{"1":{"1":"u"}}})"},
        {"negative call type", Wire().msg(110, Wire().msg(1, Wire().varint(2, -1))), R"({"110":{"1":{}}})"},
        {"video call type", Wire().msg(110, Wire().msg(1, Wire().varint(2, 1))), R"({"110":{"1":{"2":1}}})"},
    });
}

// A StringList field tells "no list" from "an empty list", which a repeated
// field cannot.
TEST(ProtocolMessages, StringListPresentButEmptyDiffersFromAbsent) {
    // msg(3) writes field 3 with length zero, so has_admin_ids() is true while values() is empty.
    // Looking at values() alone would give the same answer for the absent list below.
    const auto present = parsed<pb::GroupSettingsUpdatedEvent>(Wire().str(1, "g").msg(3));
    EXPECT_TRUE(present.has_admin_ids());
    EXPECT_TRUE(present.admin_ids().values().empty());
    const auto absent = parsed<pb::GroupSettingsUpdatedEvent>(Wire().str(1, "g"));
    EXPECT_FALSE(absent.has_admin_ids());
    EXPECT_FALSE(absent.has_muted_members());

    // An empty repeated field leaves no key, so the result is {} and not {"1":[]}; inside an event
    // the empty list thus shows as "3":{}.
    EXPECT_EQ(eventText(toFieldNumberMap(pb::StringList())), jsonText("{}"));
    expectEvents({
        {"present and empty", Wire().msg(92, Wire().msg(5, Wire().str(1, "g").msg(3))),
         R"({"92":{"5":{"1":"g","3":{}}}})"},
        {"absent", Wire().msg(92, Wire().msg(5, Wire().str(1, "g"))), R"({"92":{"5":{"1":"g"}}})"},
        {"values in order", Wire().msg(92, Wire().msg(5, Wire().msg(5, Wire().str(1, "b").str(1, "a")))),
         R"({"92":{"5":{"5":{"1":["b","a"]}}}})"},
    });
}

TEST(ProtocolMessages, OneofKeepsOneMemberAndTheLastReadWins) {
    pb::CallSignal signal;
    // Selecting accept afterwards clears invite together with its target user, so only field 2
    // reaches the wire: setting a second member replaces the first and does not add to it.
    signal.mutable_invite()->set_target_user_id("u");
    signal.mutable_accept()->set_room_id(7);
    EXPECT_FALSE(signal.has_invite());
    EXPECT_EQ(signal.signal_case(), pb::CallSignal::kAccept);
    EXPECT_EQ(bytesOf(signal), Wire().msg(2, Wire().varint(2, 7)).bytes());

    // The same holds when reading: both members parse, and the later record decides which one is
    // kept.
    EXPECT_EQ(parsed<pb::GroupOperation>(Wire().msg(3, Wire().str(1, "g")).msg(5, Wire().str(1, "h"))).operation_case(),
              pb::GroupOperation::kGroupQuit);
    EXPECT_EQ(parsed<pb::WalletEvent>(Wire().msg(2).msg(4)).event_case(), pb::WalletEvent::kRedPacketClaimed);
    EXPECT_EQ(parsed<pb::GroupOperationResult>(Wire().msg(6)).result_case(),
              pb::GroupOperationResult::kGroupDisbandSuccess);
    // A member of length zero selects its case as well; its fields then read as defaults.
    const auto rejected = parsed<pb::GroupEvent>(Wire().msg(10));
    EXPECT_EQ(rejected.event_case(), pb::GroupEvent::kGroupJoinRejected);
    EXPECT_EQ(rejected.group_join_rejected().group_name(), "");

    // Nothing of the earlier member remains: in the first row member 3 carried "g" and "t", and
    // the event shows only member 5. The raw bytes F2 04 are the tag of field 78, 78 * 8 + 2 =
    // 626, as a varint.
    expectEvents({
        {"group operation 3 then 5",
         Wire().msg(90, Wire().msg(3, Wire().str(1, "g").str(2, "t")).msg(5, Wire().str(1, "h"))),
         R"({"90":{"5":{"1":"h"}}})"},
        {"wallet event 2 then 4", Wire().msg(101, Wire().msg(2, Wire().str(1, "1.00")).msg(4, Wire().str(4, "0.01"))),
         R"({"101":{"4":{"4":"0.01"}}})"},
        {"empty group operation", Wire().msg(90), R"({"90":{}})"},
        {"empty success member", Wire().msg(91, Wire().msg(6)), R"({"91":{"6":{}}})"},
        {"empty rejection member", Wire().msg(92, Wire().msg(10)), R"({"92":{"10":{}}})"},
        {"empty friend answer", Wire().raw({0xF2, 0x04, 0x00}), R"({"78":{}})"},
        {"session operation", Wire().msg(120, Wire().msg(3)), R"({"120":{"3":{}}})"},
    });
}

TEST(ProtocolMessages, MapFieldsRenderAsKeyValueListsAndTheLastEntryForAKeyWins) {
    // On the wire a map is a repeated message with the key in field 1 and the value in field 2.
    // This builds one such entry; passing by value turns a string literal into const char*, which
    // selects the text branch, and an integer goes out as a varint.
    const auto entry = [](std::string_view key, auto value) {
        Wire w;
        w.str(1, key);
        if constexpr (std::is_same_v<decltype(value), const char*>) {
            w.str(2, value);
        } else {
            w.varint(2, value);
        }
        return w;
    };
    // Protobuf gives map entries no dependable order, while the rendered list is ordered by key.
    // In the read map u2=9, u1=3, u2=12 become u1 with "3" and then u2 with "12": the second entry
    // for u2 replaced the first.
    expectEvents({
        {"error details", Wire().msg(200, Wire().str(1, "rate").msg(3, entry("k", "v"))),
         R"({"200":{"1":"rate","3":[{"1":"k","2":"v"}]}})"},
        {"read map, duplicate key, ordered by key",
         Wire().msg(64, Wire().str(1, "g").msg(2, entry("u2", 9)).msg(2, entry("u1", 3)).msg(2, entry("u2", 12))),
         R"({"64":{"1":"g","2":[{"1":"u1","2":"3"},{"1":"u2","2":"12"}]}})"},
        {"read status, duplicate key",
         Wire().msg(91, Wire().msg(23, Wire().msg(2, entry("u", 1)).msg(2, entry("u", -1)))),
         R"({"91":{"23":{"2":[{"1":"u","2":"-1"}]}}})"},
        {"notification extra, duplicate key",
         Wire().msg(140, Wire().str(5, "0.10").msg(7, entry("k", "a")).msg(7, entry("k", "b"))),
         R"({"140":{"5":"0.10","7":[{"1":"k","2":"b"}]}})"},
        // An entry that leaves out its key or value still renders both.
        {"entry without value", Wire().msg(64, Wire().msg(2, Wire().str(1, "u"))),
         R"({"64":{"2":[{"1":"u","2":"0"}]}})"},
        {"entry without key", Wire().msg(200, Wire().msg(3, Wire().str(2, "v"))),
         R"({"200":{"3":[{"1":"","2":"v"}]}})"},
    });
    // The generated class must give the same answer as the rendered event: for key "k" the later
    // "b" replaces "a".
    const auto notification =
        parsed<pb::Notification>(Wire().str(5, "0.10").msg(7, entry("k", "a")).msg(7, entry("k", "b")));
    EXPECT_EQ(notification.amount(), "0.10");
    EXPECT_EQ(notification.extra().at("k"), "b");
}

// The field's type decides the form of a value: in the incoming call 12 and 1 are numbers, while
// the 64-bit 42 is the text "42". Booleans are true or false, and a false that was on the wire is
// kept.
TEST(ProtocolMessages, TypedPayloadsRenderByFieldNumber) {
    // Repeated fields render as lists even for one element, and their elements are neither merged
    // nor sorted. The two history entries for conversation "c" stay apart, and the second, which
    // has no messages, has no key "2".
    expectEvents({
        {"auth failed", Wire().str(1, "auth_failed").msg(12, Wire().str(1, "x")),
         R"({"1":"auth_failed","12":{"1":"x"},"type":"auth_failed"})"},
        {"auth request with false flag", Wire().msg(10, Wire().varint(5, 0)), R"({"10":{"5":false}})"},
        {"incoming video call", Wire().msg(111, Wire().msg(2, Wire().varint(1, 12).varint(2, 1).varint(7, 42))),
         R"({"111":{"2":{"1":12,"2":1,"7":"42"}}})"},
        {"new message with mentions and reply",
         Wire().msg(21, Wire().str(1, "m1").varint(9, 1).str(10, "u1").str(10, "u2").msg(
                            13, Wire().str(1, "m0").varint(5, 2))),
         R"({"21":{"1":"m1","9":true,"10":["u1","u2"],"13":{"1":"m0","5":2}}})"},
        {"batch ack",
         Wire().msg(151, Wire().msg(1, Wire().varint(1, 1).str(2, "c")).msg(1, Wire().varint(1, 2).str(2, "c"))),
         R"({"151":{"1":[{"1":"1","2":"c"},{"1":"2","2":"c"}]}})"},
        // Unpinning names only the conversation; a message id on the wire is not read.
        {"unpin", Wire().msg(34, Wire().str(1, "c").str(2, "m")), R"({"34":{"1":"c"}})"},
        {"conversation counters",
         Wire().msg(46, Wire().msg(1, Wire().str(1, "c").varint(10, 3).varint(12, 0)).varint(2, 1)),
         R"({"46":{"1":[{"1":"c","10":"3","12":false}],"2":true}})"},
        {"empty conversation update", Wire().msg(47), R"({"47":{}})"},
        {"members in wire order",
         Wire().msg(91, Wire().msg(22, Wire().msg(1, Wire().str(1, "b")).msg(1, Wire().str(1, "a")))),
         R"({"91":{"22":{"1":[{"1":"b"},{"1":"a"}]}}})"},
        {"new members in wire order",
         Wire().msg(
             92,
             Wire().msg(2, Wire().msg(2, Wire().str(1, "x")).msg(2, Wire().str(1, "y")).msg(2, Wire().str(1, "z")))),
         R"({"92":{"2":{"2":[{"1":"x"},{"1":"y"},{"1":"z"}]}}})"},
        {"two history entries for one conversation",
         Wire().msg(60, Wire().msg(1, Wire().str(1, "c").msg(2, Wire().varint(8, 1))).msg(1, Wire().str(1, "c"))),
         R"({"60":{"1":[{"1":"c","2":[{"8":"1"}]},{"1":"c"}]}})"},
        {"sync request above 2^31", Wire().msg(55, Wire().varint(2, 3000000000LL)), R"({"55":{"2":"3000000000"}})"},
        {"read point updated", Wire().msg(62, Wire().str(1, "c").varint(2, -1).str(3, "u")),
         R"({"62":{"1":"c","2":"-1","3":"u"}})"},
        {"red packet amounts stay text",
         Wire().msg(101, Wire().msg(6, Wire().str(5, "0.01").varint(4, 3).msg(9, Wire().str(3, "0.01").varint(4, 7)))),
         R"({"101":{"6":{"4":3,"5":"0.01","9":[{"3":"0.01","4":"7"}]}}})"},
        {"sessions",
         Wire().msg(121, Wire().msg(1, Wire().msg(1, Wire().str(1, "s").varint(5, 1700000000000LL).varint(7, 1)))),
         R"({"121":{"1":{"1":[{"1":"s","5":"1700000000000","7":true}]}}})"},
    });
}

}  // namespace
}  // namespace qv::protocol
