#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include "features/account/account_file_store.h"
#include "platform/platform.h"

#include "core/base/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

// Started again as a further instance of this executable (no arguments):
// holds the account named in the environment as its active session until
// told to stop, like a client signed in beside the first one.
int runAsFurtherInstance(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString userId = qEnvironmentVariable("QV_ACCOUNT_TEST_INSTANCE");
    const QString stopFile = qEnvironmentVariable("QV_ACCOUNT_TEST_STOP");
    qv::SavedAccountsService store;
    store.recordActiveSession(userId);
    QDeadlineTimer limit(60000);
    while (!QFile::exists(stopFile) && !limit.hasExpired()) {
        QThread::msleep(20);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("QV_ACCOUNT_TEST_INSTANCE") && argc == 1) {
        return runAsFurtherInstance(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
