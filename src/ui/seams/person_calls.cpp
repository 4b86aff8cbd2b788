#include "ui/seams/person_calls.h"

namespace qv::ui {
namespace {

PersonCallStarter& personCallStarter() {
    static PersonCallStarter starter;
    return starter;
}

}  // namespace

void setPersonCallStarter(PersonCallStarter starter) { personCallStarter() = std::move(starter); }

bool PersonCalls::available() { return bool(personCallStarter()); }

bool PersonCalls::start(const QString& userId, int callType, const QString& name, const QString& avatar) {
    const QString id = userId.trimmed();
    if (id.isEmpty() || !personCallStarter()) return false;
    personCallStarter()(id, callType == 1 ? 1 : 0, name, avatar);
    return true;
}

}  // namespace qv::ui
