#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

// The session teardown a server-ordered logout runs before the client
// reports its reason (the account code's): every listener of the reason
// then finds the session gone.
class ForcedLogoutTeardown {
public:
    virtual ~ForcedLogoutTeardown() = default;
    virtual QCoro::Task<void> tearDown(QString reason) = 0;
};

}  // namespace qv
