#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace qv::platform {

// Folders under one root, created on demand.
class FakePlatformPaths final : public PlatformPaths {
public:
    explicit FakePlatformPaths(std::string root) : root_(std::move(root)) {}
    std::string temporaryDirectory() override { return dir("tmp"); }
    std::string cacheDirectory() override { return dir("cache"); }
    std::string documentsDirectory() override { return dir("documents"); }
    std::string supportDirectory() override { return dir("support"); }
    bool failSupport = false;  // makes supportDirectory() throw

private:
    std::string dir(const char* name);
    std::string root_;
};

class MemoryProtectedStore final : public ProtectedStore {
public:
    std::optional<std::string> read(const std::string& name) override;
    void write(const std::string& name, const std::string& value) override;
    void remove(const std::string& name) override;
    std::string backend() const override { return "memory"; }

    std::map<std::string, std::string> entries;
    bool failAll = false;  // every operation throws
};

class FakeMachineIdentity final : public MachineIdentity {
public:
    std::string machineId() override;
    std::string computerName() override;
    std::string hostName() override;
    std::string osVersion() override { return os; }

    std::string id = "fake-machine-id";
    std::string computer = "FAKE-PC";
    std::string host = "fake-host";
    std::string os = "FakeOS 1.0";
    bool failId = false;
    bool failNames = false;
};

class FakeExecutableInfo final : public ExecutableInfo {
public:
    std::optional<ExecutableVersion> version() override { return info; }
    std::string executablePath() override { return path; }

    std::optional<ExecutableVersion> info =
        ExecutableVersion{"1.0.0", "7", "Quorvane", "Quorvane", "org.quorvane.test"};
    std::string path = "/nonexistent/quorvane";
};

class FakeProcessProbe final : public ProcessProbe {
public:
    int64_t currentPid() override { return pid; }
    bool isRunning(int64_t p) override { return p == pid || running.count(p) > 0; }

    int64_t pid = 4242;
    std::set<int64_t> running;
};

// Hands out made-up process ids, each of which the probe it is given (when
// any) then counts as running.
class FakeInstanceLauncher final : public InstanceLauncher {
public:
    int64_t launchInstance() override;

    int64_t nextPid = 5000;
    int launches = 0;
    bool fail = false;  // launchInstance() throws
    std::set<int64_t>* running = nullptr;
};

// Records the toasts it is asked to show; tap() plays a click on one.
class FakeDesktopToaster final : public DesktopToaster {
public:
    struct Toast {
        int id;
        std::string title;
        std::string body;
        std::string payload;
    };
    void initialize(const Registration& registration) override;
    void show(int id, const std::string& title, const std::string& body, const std::string& payload) override;
    // Hands the payload to the tap callback, as a click on a toast does.
    void tap(std::optional<std::string> payload);
    void watchForFacility(std::function<void()> appeared) override { watch = std::move(appeared); }
    // The desktop's notification service comes: initialize() succeeds from
    // now on and the watch (if any) is told, once.
    void facilityAppears() {
        failInitialize = false;
        if (auto appeared = std::exchange(watch, {})) appeared();
    }

    std::optional<Registration> registration;
    std::vector<Toast> shown;
    std::function<void()> watch;  // what watchForFacility() was given
    bool failInitialize = false;  // initialize() throws
    bool failShow = false;        // show() throws
};

// A whole platform of fakes with typed access to each part.
struct FakePlatform {
    explicit FakePlatform(const std::string& root);
    ~FakePlatform();

    FakePlatformPaths* paths;
    MemoryProtectedStore* store;
    FakeMachineIdentity* machine;
    FakeExecutableInfo* executable;
    FakeProcessProbe* processes;
    FakeInstanceLauncher* launcher;
    FakeDesktopToaster* toaster;
    std::unique_ptr<Platform> platform;
};

}  // namespace qv::platform
