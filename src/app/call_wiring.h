#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv::app {

// The call service bound to the socket, the store, the navigator and the
// chat page's call buttons; run once before the boot step attaches it.
void wireCalls();
// The boot step "call_service.init".
QCoro::Task<void> attachCallService();
// The signed-in user's id from the preferences, restored there from
// protected storage when missing (the restore is logged under the tag).
QCoro::Task<QString> restoreOwnUserId(QString consoleTag);

}  // namespace qv::app
