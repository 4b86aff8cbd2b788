#include "support/test_support.h"

namespace qv::test {

TempHome::TempHome() {
    hadHome_ = qEnvironmentVariableIsSet("QUORVANE_HOME");
    previousHome_ = qgetenv("QUORVANE_HOME");
    qputenv("QUORVANE_HOME", dir_.path().toUtf8());
    fake_ = std::make_unique<platform::FakePlatform>(dir_.path().toStdString());
}

TempHome::~TempHome() {
    fake_.reset();
    if (hadHome_) {
        qputenv("QUORVANE_HOME", previousHome_);
    } else {
        qunsetenv("QUORVANE_HOME");
    }
}

}  // namespace qv::test
