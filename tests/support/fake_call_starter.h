#pragma once

// A fake of the call starter: each call rung, as "userId callType name
// avatar".

#include <QStringList>

#include "ui/kit/page_services.h"

namespace qv::test {

class FakeCallStarter : public ui::CallStarter {
public:
    QStringList started;

    void startCall(QString userId, int callType, QString name, QString avatar) override {
        started << QStringLiteral("%1 %2 %3 %4").arg(userId).arg(callType).arg(name, avatar);
    }
};

}  // namespace qv::test
