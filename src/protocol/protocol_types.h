#pragma once

#include <QVariantMap>

#include "protocol/tavenmore.pb.h"

namespace qv::protocol {

// The generated protocol messages (package "tavenmore"). Spelled pb:: in our
// code so that, for example, pb::ChatMessage (a message to send over the
// wire) is never confused with the chat screen's in-memory message item.
namespace pb = ::tavenmore;

// An inbound event and an outbound command: maps from text keys to JSON
// values (numbers keep their exact 64-bit value as qlonglong).
using WsEvent = QVariantMap;
using WsCommand = QVariantMap;

}  // namespace qv::protocol
