#pragma once

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// Asks the server to forget this device's VoIP push token (POST
// "/api/push/voip-token/clear", no body). True when the server took it;
// false when the request failed. Never throws for an HTTP failure.
QCoro::Task<bool> clearVoipPushToken(ApiClient* client = nullptr);

// clearVoipPushToken with its outcome on the debug console: a line when
// the token was cleared or the call raised, nothing when the server said
// no. Never fails; run it after each successful authentication.
QCoro::Task<void> clearVoipPushTokenOnConnect(ApiClient* client = nullptr);

}  // namespace qv
