/*
 * Passes a call request to the call starter found through the page services, looked up anew each
 * time.
 */
#include "ui/seams/person_calls.h"

#include "ui/kit/page_services.h"

namespace qv::ui {

bool PersonCalls::available() const { return serviceOf(&PageServices::calls, nullptr, this) != nullptr; }

bool PersonCalls::start(const QString& userId, int callType, const QString& name, const QString& avatar) const {
    const QString id = userId.trimmed();
    const std::shared_ptr<CallStarter> calls = serviceOf(&PageServices::calls, nullptr, this);
    if (id.isEmpty() || !calls) return false;
    // Any callType other than 1 becomes 0, a voice call.
    calls->startCall(id, callType == 1 ? 1 : 0, name, avatar);
    return true;
}

}  // namespace qv::ui
