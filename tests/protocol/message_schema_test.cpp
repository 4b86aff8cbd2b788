/*
 * Checks the generated protobuf schema by reflection and runs messages through serialization,
 * parsing and conversion to Qt values. The schema is reached through the envelope's descriptor, so
 * a message type added to that file joins the generic tests without being listed here. Those tests
 * build an empty message from its descriptor, let populate fill it, and compare what comes back
 * with what was set. The envelope's payload numbers and names are instead pinned by a hand-written
 * table, which must change together with the schema.
 */
#include <QSet>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>

#include "event_text.h"
#include "protocol/field_number_map.h"
#include "protocol/ws_envelope_codec.h"
#include "protocol/ws_envelope_payload.h"

namespace qv::protocol {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;
using google::protobuf::util::MessageDifferencer;

// Starts from one generated type to reach the descriptor of the file that declares it, so the
// tests need no file name or lookup in a descriptor pool.
const FileDescriptor* schema() { return pb::WsEnvelope::descriptor()->file(); }

// Every message type of the schema, nested map entries excluded.
std::vector<const Descriptor*> allMessageTypes() {
    // message_type() lists top-level types only. Map entries are generated as nested types of the
    // message that owns the map, which is why they do not appear here.
    std::vector<const Descriptor*> types;
    for (int i = 0; i < schema()->message_type_count(); ++i) {
        types.push_back(schema()->message_type(i));
    }
    return types;
}

// GetPrototype returns a shared immutable instance that the factory owns. New() makes a separate
// mutable message that the caller owns, hence the unique_ptr.
std::unique_ptr<Message> newMessage(const Descriptor* type) {
    return std::unique_ptr<Message>(MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// Pins number, JSON name and type of the payload members, since peers agree on the numbers and a
// changed one would break decoding. The table has 64 rows because the remaining member,
// jsonFallback, is a string and is checked apart from the loop.
TEST(ProtocolSchema, EnvelopePayloadHasTheSixtyFiveMembers) {
    struct Member {
        int number;
        const char* name;
        const char* type;
    };
    const Member members[] = {
        {10, "authRequest", "AuthRequest"},
        {11, "authSuccess", "AuthSuccess"},
        {12, "authFailed", "AuthFailed"},
        {20, "chatMessage", "ChatMessage"},
        {21, "newMessage", "NewMessage"},
        {22, "messageSentAck", "MessageSentAck"},
        {23, "messageSendFailed", "MessageSendFailed"},
        {30, "messageRecall", "MessageRecall"},
        {31, "messageDelete", "MessageDelete"},
        {32, "messageForward", "MessageForward"},
        {33, "messagePin", "MessagePin"},
        {34, "messageUnpin", "MessageUnpin"},
        {35, "messageRecalled", "MessageRecalled"},
        {36, "messageDeleted", "MessageDeleted"},
        {37, "messageDeletedLocal", "MessageDeletedLocal"},
        {38, "messageDeleteSuccess", "MessageDeleteSuccess"},
        {39, "messagePinned", "MessagePinned"},
        {40, "messageUnpinned", "MessageUnpinned"},
        {45, "conversationListRequest", "ConversationListRequest"},
        {46, "conversationListResponse", "ConversationListResponse"},
        {47, "conversationUpdated", "ConversationUpdated"},
        {48, "setConversationPin", "SetConversationPinRequest"},
        {49, "setConversationMute", "SetConversationMuteRequest"},
        {50, "setConversationPeerRemark", "SetConversationPeerRemarkRequest"},
        {55, "syncRequest", "SyncRequest"},
        {56, "syncResponse", "SyncResponse"},
        {57, "getHistory", "GetHistory"},
        {58, "historyResponse", "HistoryResponse"},
        {59, "batchGetHistory", "BatchGetHistory"},
        {60, "batchHistoryResponse", "BatchHistoryResponse"},
        {61, "updateReadPoint", "UpdateReadPoint"},
        {62, "readPointUpdated", "ReadPointUpdated"},
        {63, "batchUpdateReadPoints", "BatchUpdateReadPoints"},
        {64, "groupReadUpdate", "GroupReadUpdate"},
        {70, "friendRequestSend", "FriendRequestSend"},
        {71, "friendAccept", "FriendAccept"},
        {72, "friendReject", "FriendReject"},
        {73, "friendDelete", "FriendDelete"},
        {74, "friendBlock", "FriendBlock"},
        {75, "friendUnblock", "FriendUnblock"},
        {76, "friendRequestSentResponse", "FriendRequestSentResponse"},
        {77, "friendAcceptSuccessResponse", "FriendAcceptSuccessResponse"},
        {78, "friendRejectSuccessResponse", "FriendRejectSuccessResponse"},
        {79, "friendDeleteSuccessResponse", "FriendDeleteSuccessResponse"},
        {80, "friendBlockSuccessResponse", "FriendBlockSuccessResponse"},
        {81, "friendUnblockSuccessResponse", "FriendUnblockSuccessResponse"},
        {82, "friendRequestNotification", "FriendRequestNotification"},
        {83, "friendAcceptedNotification", "FriendAcceptedNotification"},
        {90, "groupOperation", "GroupOperation"},
        {91, "groupOperationResult", "GroupOperationResult"},
        {92, "groupEvent", "GroupEvent"},
        {100, "walletOperation", "WalletOperation"},
        {101, "walletEvent", "WalletEvent"},
        {110, "callSignal", "CallSignal"},
        {111, "callEvent", "CallEvent"},
        {120, "sessionOperation", "SessionOperation"},
        {121, "sessionEvent", "SessionEvent"},
        {130, "presenceQuery", "PresenceQuery"},
        {131, "presenceResponse", "PresenceResponse"},
        {132, "typingStatus", "TypingStatus"},
        {140, "notification", "Notification"},
        {150, "messageAck", "MessageAck"},
        {151, "batchAck", "BatchAck"},
        {200, "errorMessage", "ErrorMessage"},
    };
    const Descriptor* envelope = pb::WsEnvelope::descriptor();
    EXPECT_EQ(envelope->full_name(), "tavenmore.WsEnvelope");
    // These are assertions rather than expectations because oneof_decl(0) below is valid only if
    // the oneof exists. Requiring exactly one also means that no other envelope field sits in a
    // oneof, not even the synthetic one a proto3 optional field would get.
    ASSERT_EQ(envelope->oneof_decl_count(), 1);
    const auto* payload = envelope->oneof_decl(0);
    // 64 message members from the table plus the string jsonFallback make 65. A member added to
    // the schema without a table row fails here, not silently.
    ASSERT_EQ(payload->field_count(), 65);
    ASSERT_EQ(std::size(members), 64u);

    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        const FieldDescriptor* field = envelope->FindFieldByNumber(m.number);
        // Stops the test at the first missing number, as the checks that follow dereference the
        // field.
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->json_name(), m.name);
        EXPECT_EQ(field->containing_oneof(), payload);
        // message_type() may be used only on a field of message type, so this has to hold before
        // the next check reads the type's name.
        ASSERT_EQ(field->type(), FieldDescriptor::TYPE_MESSAGE);
        EXPECT_EQ(field->message_type()->full_name(), std::string("tavenmore.") + m.type);
        // The field number doubles as the value of the payload enum: number 10 cast to the enum
        // must give the text "WsEnvelope_Payload.authRequest".
        EXPECT_EQ(payloadText(WsEnvelope_Payload(m.number)),
                  QStringLiteral("WsEnvelope_Payload.") + QString::fromUtf8(m.name));
    }
    const FieldDescriptor* json = envelope->FindFieldByNumber(255);
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(json->json_name(), "jsonFallback");
    EXPECT_EQ(json->type(), FieldDescriptor::TYPE_STRING);
    EXPECT_EQ(json->containing_oneof(), payload);

    EXPECT_EQ(envelope->FindFieldByNumber(1)->type(), FieldDescriptor::TYPE_STRING);
    EXPECT_EQ(envelope->FindFieldByNumber(2)->json_name(), "requestId");
    // The 65 payload members and the two fields outside the oneof, numbers 1 and 2, make 67.
    EXPECT_EQ(envelope->field_count(), 67);
}

// A singular field without presence would vanish from the wire and from the
// field-number map when set to "", 0 or false.
TEST(ProtocolSchema, EverySingularFieldHasPresenceAndMapEntriesAreNamedAfterTheirField) {
    for (const Descriptor* type : allMessageTypes()) {
        for (int i = 0; i < type->field_count(); ++i) {
            const FieldDescriptor* field = type->field(i);
            SCOPED_TRACE(field->full_name());
            // Repeated fields and maps are left out because they have no presence: on the wire an
            // empty list is the same as an absent one.
            if (!field->is_repeated()) {
                EXPECT_TRUE(field->has_presence());
            }
        }
    }
    // Takes the field name as written in the schema, not the JSON name. A map field is a repeated
    // field of a nested entry type whose name is derived from the field, so read_map gives
    // ReadMapEntry.
    const auto entryName = [](const Descriptor* type, const char* field) {
        return type->FindFieldByName(field)->message_type()->full_name();
    };
    EXPECT_EQ(entryName(pb::ErrorMessage::descriptor(), "details"), "tavenmore.ErrorMessage.DetailsEntry");
    EXPECT_EQ(entryName(pb::GroupReadUpdate::descriptor(), "read_map"), "tavenmore.GroupReadUpdate.ReadMapEntry");
    EXPECT_EQ(entryName(pb::GroupReadStatusResponse::descriptor(), "read_status"),
              "tavenmore.GroupReadStatusResponse.ReadStatusEntry");
    EXPECT_EQ(entryName(pb::Notification::descriptor(), "extra"), "tavenmore.Notification.ExtraEntry");
    // Packed means that the numbers share one length-delimited record instead of each carrying its
    // own tag.
    EXPECT_TRUE(pb::ConversationDto::descriptor()->FindFieldByNumber(25)->is_packed());
}

// Sets every field of a message (for each oneof only the member chosen by
// `choice`) either to a value unlike its default or, with `defaults`, to its
// default value explicitly. Returns the field numbers set at the top level.
std::set<int> populate(Message& message, int choice, bool defaults, int depth = 0) {
    const Descriptor* type = message.GetDescriptor();
    const Reflection* r = message.GetReflection();
    std::set<int> set;
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* f = type->field(i);
        if (const auto* oneof = f->containing_oneof()) {
            // The modulo lets one choice serve oneofs of different sizes: with choice 4, a oneof
            // of three fields takes field 1 and one of five takes field 4. A oneof with a single
            // field, such as the synthetic one behind a proto3 optional, gives 0 for each choice,
            // so that field is set every time.
            if (oneof->field(choice % oneof->field_count()) != f) {
                continue;
            }
        }
        const int n = f->number();
        // Putting the field number in the text, as in "v20é", makes a value that lands in the
        // wrong field visible. The accented letter takes more than one byte in UTF-8, so a
        // conversion that assumes Latin-1 shows up too.
        const auto text = (defaults ? std::string() : "v" + std::to_string(n) + "é");
        // Maps must be tested before is_repeated(), which is also true for them. Reflection adds
        // map entries as ordinary messages.
        if (f->is_map()) {
            for (int k = 0; k < 2; ++k) {
                Message* entry = r->AddMessage(&message, f);
                const Reflection* er = entry->GetReflection();
                const auto* key = f->message_type()->map_key();
                const auto* value = f->message_type()->map_value();
                // The two keys, k0 and k1, have to differ, because entries with equal keys
                // collapse into one when parsed. Keys are taken to be strings and values strings
                // or int64. Reflection aborts on a setter of the wrong type, so a map of another
                // kind needs a branch of its own here.
                er->SetString(entry, key, "k" + std::to_string(k));
                if (value->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
                    er->SetString(entry, value, text);
                } else {
                    er->SetInt64(entry, value, defaults ? 0 : -(int64_t(1) << 40) - k);
                }
            }
        } else if (f->is_repeated()) {
            for (int k = 0; k < 2; ++k) {
                switch (f->cpp_type()) {
                    case FieldDescriptor::CPPTYPE_STRING:
                        r->AddString(&message, f, text);
                        break;
                    case FieldDescriptor::CPPTYPE_INT64:
                        // The first element is 2^53 + 1 = 9007199254740993, which a double cannot
                        // hold exactly, so a value that passed through a double would come back
                        // changed.
                        r->AddInt64(&message, f, defaults ? 0 : (int64_t(1) << 53) + 1 + k);
                        break;
                    case FieldDescriptor::CPPTYPE_MESSAGE:
                        // The depth limit ends the recursion for types that contain themselves. At
                        // the limit no element is added, so the list stays empty there. The
                        // top-level call has depth 0 and is not affected, which keeps the returned
                        // set right.
                        if (depth < 4) {
                            populate(*r->AddMessage(&message, f), choice, defaults, depth + 1);
                        }
                        break;
                    default:
                        ADD_FAILURE() << "unexpected repeated type in " << f->full_name();
                }
            }
        } else {
            switch (f->cpp_type()) {
                case FieldDescriptor::CPPTYPE_STRING:
                    r->SetString(&message, f, text);
                    break;
                case FieldDescriptor::CPPTYPE_INT32:
                    r->SetInt32(&message, f, defaults ? 0 : -n);
                    break;
                case FieldDescriptor::CPPTYPE_INT64:
                    // For field 1 this is -9007199254740993, beyond the range in which a double
                    // holds every integer. Subtracting the field number also keeps the values of
                    // sibling fields apart.
                    r->SetInt64(&message, f, defaults ? 0 : -(int64_t(1) << 53) - n);
                    break;
                case FieldDescriptor::CPPTYPE_BOOL:
                    r->SetBool(&message, f, !defaults);
                    break;
                case FieldDescriptor::CPPTYPE_ENUM:
                    // Uses the raw number 1 as the non-default value, so an enum field in the
                    // schema is expected to have a value with that number.
                    r->SetEnumValue(&message, f, defaults ? 0 : 1);
                    break;
                case FieldDescriptor::CPPTYPE_MESSAGE: {
                    // MutableMessage marks the field as present even when the depth limit leaves
                    // it empty, unlike the repeated case, where nothing is added at the limit.
                    Message* inner = r->MutableMessage(&message, f);
                    if (depth < 4) {
                        populate(*inner, choice, defaults, depth + 1);
                    }
                    break;
                }
                default:
                    // Reports a field type this function has no case for, so that a schema change
                    // cannot leave such a field quietly unset.
                    ADD_FAILURE() << "unexpected type in " << f->full_name();
            }
        }
        // Reached only by fields that were not skipped as unchosen oneof members. Results of
        // nested calls are dropped, so the set describes this message alone.
        set.insert(n);
    }
    return set;
}

// Returns how many passes are needed to reach each member of the largest oneof. It starts at 1 so
// that a type without a oneof is still tested once. Oneofs advance together, not in all
// combinations: sizes 2 and 3 give the index pairs (0,0), (1,1) and (0,2).
int oneofChoices(const Descriptor* type) {
    int most = 1;
    for (int i = 0; i < type->oneof_decl_count(); ++i) {
        most = std::max(most, type->oneof_decl(i)->field_count());
    }
    return most;
}

// Every message, every oneof member, with non-default and with explicitly
// default values: the bytes parse back to an equal message (presence
// included) and its field-number map has exactly the fields that were set,
// each rendered by its type.
TEST(ProtocolSchema, EveryMessageRoundTripsAndRendersEveryFieldItHolds) {
    int checked = 0;
    for (const Descriptor* type : allMessageTypes()) {
        for (int choice = 0; choice < oneofChoices(type); ++choice) {
            // The second pass sets "", 0 and false explicitly. These are the values that would be
            // lost on the wire if a field did not track presence.
            for (bool defaults : {false, true}) {
                SCOPED_TRACE(type->full_name() + " choice " + std::to_string(choice) + (defaults ? " defaults" : ""));
                auto original = newMessage(type);
                const std::set<int> set = populate(*original, choice, defaults);
                const std::string bytes = original->SerializeAsString();

                auto parsed = newMessage(type);
                ASSERT_TRUE(parsed->ParseFromString(bytes));
                std::string diff;
                // The default comparison treats an unset field and one explicitly set to its
                // default as different, which the pass with default values depends on. The report
                // is collected in diff only to explain a failure.
                MessageDifferencer differencer;
                differencer.ReportDifferencesToString(&diff);
                EXPECT_TRUE(differencer.Compare(*original, *parsed)) << diff;

                const QVariantMap rendered = toFieldNumberMap(*parsed);
                std::set<int> keys;
                for (auto it = rendered.begin(); it != rendered.end(); ++it) {
                    // The map's keys are field numbers written as text. A key that is not a number
                    // converts to 0, which is no valid field number, so the lookup below fails.
                    const int number = it.key().toInt();
                    keys.insert(number);
                    const FieldDescriptor* f = type->FindFieldByNumber(number);
                    ASSERT_NE(f, nullptr);
                    const int id = it.value().typeId();
                    // Covers maps as well, since a map field counts as repeated: it is expected as
                    // a list, not as a QVariantMap.
                    if (f->is_repeated()) {
                        EXPECT_EQ(id, QMetaType::QVariantList) << f->full_name();
                        continue;
                    }
                    switch (f->cpp_type()) {
                        case FieldDescriptor::CPPTYPE_STRING:
                        // An int64 is expected as text, which keeps all its digits where a double
                        // would round the large values that populate sets.
                        case FieldDescriptor::CPPTYPE_INT64:
                            EXPECT_EQ(id, QMetaType::QString) << f->full_name();
                            break;
                        case FieldDescriptor::CPPTYPE_INT32:
                        case FieldDescriptor::CPPTYPE_ENUM:
                            EXPECT_EQ(id, QMetaType::Int) << f->full_name();
                            break;
                        case FieldDescriptor::CPPTYPE_BOOL:
                            EXPECT_EQ(id, QMetaType::Bool) << f->full_name();
                            break;
                        default:
                            EXPECT_EQ(id, QMetaType::QVariantMap) << f->full_name();
                    }
                }
                // Comparing whole sets catches both a field that was set but not rendered and one
                // that was rendered without being set.
                EXPECT_EQ(keys, set);
                ++checked;
            }
        }
    }
    // With one choice per type the count would be exactly twice the number of types. A larger
    // count shows that the loop over oneof members really ran; the envelope alone contributes 65 *
    // 2 = 130 passes.
    EXPECT_GT(checked, 2 * int(allMessageTypes().size()));
}

// Each of the 64 typed members, carried in an envelope, reaches the event
// under its own number with everything it holds.
TEST(ProtocolSchema, EveryTypedMemberDecodesFromAnEnvelope) {
    const Descriptor* envelopeType = pb::WsEnvelope::descriptor();
    const auto* payload = envelopeType->oneof_decl(0);
    for (int i = 0; i < payload->field_count(); ++i) {
        const FieldDescriptor* member = payload->field(i);
        // Skips jsonFallback, the one payload member that is a string and so has no inner message
        // to fill.
        if (member->type() != FieldDescriptor::TYPE_MESSAGE) {
            continue;
        }
        SCOPED_TRACE(member->full_name());
        pb::WsEnvelope envelope;
        envelope.set_type("t");
        // Makes this member the active one of the oneof. The envelope keeps ownership of the
        // returned message, so it is filled in place and must not be deleted.
        Message* inner = envelope.GetReflection()->MutableMessage(&envelope, member);
        populate(*inner, 0, false);

        auto event = decodeEnvelopeToEvent(QByteArray::fromStdString(envelope.SerializeAsString()));
        ASSERT_TRUE(event.ok()) << event.error().message.toStdString();
        const QString key = QString::number(member->number());
        // QVariantMap sorts its keys as text, so "1" comes before any longer number starting with
        // 1, and digits come before "type". The expected order therefore holds for each member.
        // Key "2" is absent because no requestId was set.
        EXPECT_EQ(event.value().keys(), (QStringList{"1", key, "type"}));
        // Compares against a direct rendering of the same inner message, so this checks the path
        // through the envelope, while the round-trip test covers the rendering itself.
        EXPECT_EQ(test::eventText(event.value().value(key).toMap()), test::eventText(toFieldNumberMap(*inner)));
    }
}

}  // namespace
}  // namespace qv::protocol
