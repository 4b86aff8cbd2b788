#pragma once

#include <qcoro/qcorotask.h>

namespace qv::app {

// The call service bound to the socket, the store, the navigator and the
// chat page's call buttons; run once before the boot step attaches it.
void wireCalls();
// The boot step "call_service.init".
QCoro::Task<void> attachCallService();

}  // namespace qv::app
