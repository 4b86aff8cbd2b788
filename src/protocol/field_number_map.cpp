/*
 * Renders a protobuf message as a QVariantMap keyed by field number, reading it through reflection
 * so that one routine serves any message type. toFieldNumberMap lists the present fields and hands
 * each to mapValue, repeatedValue or singularValue. A submessage goes back into toFieldNumberMap,
 * so nesting in the message becomes nesting in the result. The message is only read, and the
 * result holds its own copies of the values.
 */
#include "protocol/field_number_map.h"

#include <QString>
#include <QVariantList>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace qv::protocol {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The key is decimal text, so the resulting map orders it as text: "10" comes before "2".
QString fieldKey(const FieldDescriptor* field) { return QString::number(field->number()); }

// Reads a field that is not repeated; reflection treats a repeated one here as a usage error.
// 64-bit integers become decimal text, because a reader that keeps numbers as doubles would turn
// 9007199254740993 into 9007199254740992. 32-bit integers fit a double exactly and stay numbers.
QVariant singularValue(const Message& message, const FieldDescriptor* field) {
    const Reflection* reflection = message.GetReflection();
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            return reflection->GetInt32(message, field);
        case FieldDescriptor::CPPTYPE_INT64:
            return QString::number(reflection->GetInt64(message, field));
        case FieldDescriptor::CPPTYPE_UINT32:
            return reflection->GetUInt32(message, field);
        case FieldDescriptor::CPPTYPE_UINT64:
            return QString::number(reflection->GetUInt64(message, field));
        case FieldDescriptor::CPPTYPE_DOUBLE:
            return reflection->GetDouble(message, field);
        case FieldDescriptor::CPPTYPE_FLOAT:
            return double(reflection->GetFloat(message, field));
        case FieldDescriptor::CPPTYPE_BOOL:
            return reflection->GetBool(message, field);
        case FieldDescriptor::CPPTYPE_ENUM:
            // Gives the enum's number, not its name, which also works for a number the enum does
            // not define.
            return reflection->GetEnumValue(message, field);
        case FieldDescriptor::CPPTYPE_STRING: {
            // The returned reference may point into scratch, so scratch has to live until fromUtf8
            // has copied the text. Passing the size keeps zero bytes inside the text from ending
            // it early.
            std::string scratch;
            const std::string& text = reflection->GetStringReference(message, field, &scratch);
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            return toFieldNumberMap(reflection->GetMessage(message, field));
    }
    return {};
}

// Uses the same forms as singularValue, so an element in a list looks like the same value in a
// single field; a change to one switch belongs in the other too. The index must lie between 0 and
// FieldSize - 1, which the loop in toFieldNumberMap ensures.
QVariant repeatedValue(const Message& message, const FieldDescriptor* field, int index) {
    const Reflection* reflection = message.GetReflection();
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            return reflection->GetRepeatedInt32(message, field, index);
        case FieldDescriptor::CPPTYPE_INT64:
            return QString::number(reflection->GetRepeatedInt64(message, field, index));
        case FieldDescriptor::CPPTYPE_UINT32:
            return reflection->GetRepeatedUInt32(message, field, index);
        case FieldDescriptor::CPPTYPE_UINT64:
            return QString::number(reflection->GetRepeatedUInt64(message, field, index));
        case FieldDescriptor::CPPTYPE_DOUBLE:
            return reflection->GetRepeatedDouble(message, field, index);
        case FieldDescriptor::CPPTYPE_FLOAT:
            return double(reflection->GetRepeatedFloat(message, field, index));
        case FieldDescriptor::CPPTYPE_BOOL:
            return reflection->GetRepeatedBool(message, field, index);
        case FieldDescriptor::CPPTYPE_ENUM:
            return reflection->GetRepeatedEnumValue(message, field, index);
        case FieldDescriptor::CPPTYPE_STRING: {
            std::string scratch;
            const std::string& text = reflection->GetRepeatedStringReference(message, field, index, &scratch);
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            return toFieldNumberMap(reflection->GetRepeatedMessage(message, field, index));
    }
    return {};
}

// Map entries always render both key and value, even when the wire left one
// of them out (it then reads as its default). The wire order of a map is not
// kept by the runtime, so the entries are ordered by key to keep the
// rendering stable.
QVariantList mapValue(const Message& message, const FieldDescriptor* field) {
    const Reflection* reflection = message.GetReflection();
    const int count = reflection->FieldSize(message, field);
    std::vector<std::pair<QString, QVariantMap>> entries;
    entries.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const Message& entry = reflection->GetRepeatedMessage(message, field, i);
        const auto* entryType = entry.GetDescriptor();
        QVariant key = singularValue(entry, entryType->map_key());
        QVariantMap rendered;
        // Key and value are fields 1 and 2 of a protobuf map entry, so an entry from 7 to "x"
        // becomes {"1": 7, "2": "x"}, in the same shape as other messages.
        rendered.insert(QStringLiteral("1"), key);
        rendered.insert(QStringLiteral("2"), singularValue(entry, entryType->map_value()));
        entries.emplace_back(key.toString(), std::move(rendered));
    }
    // Compares keys as text, also for numeric keys: 2 and 10 come out as 10, 2. The order is
    // stable between runs but not numeric.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVariantList list;
    list.reserve(count);
    for (const auto& entry : entries) {
        list.append(entry.second);
    }
    return list;
}

}  // namespace

// A message with field 1 set to 5 and field 3 repeated as 1, 2 gives {"1": 5, "3": [1, 2]}. With
// no field present the map is empty.
QVariantMap toFieldNumberMap(const Message& message) {
    const Reflection* reflection = message.GetReflection();
    // ListFields gives exactly the present fields (set singular fields,
    // non-empty repeated fields, the set oneof member), in number order,
    // and never the unknown ones.
    std::vector<const FieldDescriptor*> fields;
    reflection->ListFields(message, &fields);

    QVariantMap out;
    for (const FieldDescriptor* field : fields) {
        // Has to be tested before is_repeated, which is true for map fields as well; otherwise the
        // entries would skip the sorting in mapValue.
        if (field->is_map()) {
            out.insert(fieldKey(field), mapValue(message, field));
        } else if (field->is_repeated()) {
            const int count = reflection->FieldSize(message, field);
            QVariantList list;
            list.reserve(count);
            for (int i = 0; i < count; ++i) {
                list.append(repeatedValue(message, field, i));
            }
            out.insert(fieldKey(field), list);
        } else {
            out.insert(fieldKey(field), singularValue(message, field));
        }
    }
    return out;
}

}  // namespace qv::protocol
