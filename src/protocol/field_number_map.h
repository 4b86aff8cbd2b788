#pragma once

#include <QVariantMap>

namespace google::protobuf {
class Message;
}

namespace qv::protocol {

// Renders a protocol message as a map keyed by decimal field numbers ("1",
// "21"), the form in which a typed envelope payload reaches event consumers.
// Only fields present on the message appear; empty repeated fields and
// fields unknown to the schema are left out. bool, int32 and string values
// stay as they are, int64 values become their signed decimal text (so no
// digit is lost to a double), an enum becomes its number, a sub-message a
// nested map, a repeated field a list, and a map field a list of
// {"1": key, "2": value} maps ordered by key.
QVariantMap toFieldNumberMap(const google::protobuf::Message& message);

}  // namespace qv::protocol
