#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "features/calls/call_types.h"

namespace qv::calls {

// Seconds as "mm:ss"; minutes are not wrapped into hours (3725 -> "62:05"),
// negative counts as 0.
QString formatCallDuration(qint64 seconds);

// What the ended view says for a reason; nothing for the quiet local ends
// (cancel, reject, a hang-up before any second was counted).
std::optional<QString> callEndText(CallEndReason reason, int durationSeconds);

// What the call record says happened; nothing for CallEndReason::None.
std::optional<CallRecordOutcome> callRecordOutcome(CallEndReason reason, int durationSeconds);
QString callRecordOutcomeName(CallRecordOutcome outcome);

// The conversation row of a call record (content type 5) in the key form
// the store's conversation merge takes; nothing when the conversation id or
// the peer id is empty once trimmed.
std::optional<QVariantMap> buildCallRecord(int callType, const QString& conversationId, int durationSeconds,
                                           CallRecordOutcome outcome, const QString& peerAvatar, const QString& peerId,
                                           const QString& peerName, qint64 nowMs);

}  // namespace qv::calls
