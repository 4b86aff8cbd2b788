#pragma once

// The clean-up's folders under a test's own paths, with a delete the test
// can fail with an error number of its choosing.

#include <QString>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "features/settings/cache_cleanup_service.h"

namespace qv::test {

struct FakeCacheFolders : settings::CacheFolders {
    QString cachePath;
    QString helperPath;
    QString temporaryPath;
    // The error number every delete fails with, 0 for a real delete. Read
    // by the clearing worker.
    std::atomic<int> deleteError = 0;

    QString cacheDirectory() override { return cachePath; }
    QString helperDirectory() override { return helperPath; }
    QString temporaryFiles() override { return temporaryPath; }
    int removeTree(const QString& path) override {
        if (const int error = deleteError.load()) return error;
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(path.toStdString()), ec);
        return ec ? ec.value() : 0;
    }
};

// A process that is never ended: its id and executable as the test names
// them, and whether the clean-up asked it to quit.
struct FakeRestartedProcess : settings::RestartedProcess {
    qint64 pid = 1;
    QString executable;
    bool quitCalled = false;

    qint64 processId() override { return pid; }
    QString executablePath() override { return executable; }
    void quit() override { quitCalled = true; }
};

}  // namespace qv::test
