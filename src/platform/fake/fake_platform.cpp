#include "platform/fake/fake_platform.h"

#include <filesystem>

#include "platform/platform_error.h"

namespace qv::platform {

// Creates the folder on each request, and an existing one is no error. The failure switch is
// checked first, so a refused support folder is not created.
std::string FakePlatformPaths::dir(const char* name) {
    if (failSupport && std::string(name) == "support") {
        throw PlatformError("support folder unavailable");
    }
    // Paths are UTF-8 on every system (a narrow path is the ANSI code page on
    // Windows).
    std::filesystem::path p = std::filesystem::path(std::u8string(root_.begin(), root_.end())) / name;
    std::filesystem::create_directories(p);
    const std::u8string text = p.u8string();
    return std::string(text.begin(), text.end());
}

// A missing name gives nullopt, while PlatformError is kept for a store that fails as a whole.
std::optional<std::string> MemoryProtectedStore::read(const std::string& name) {
    if (failAll) throw PlatformError("store unavailable");
    auto it = entries.find(name);
    if (it == entries.end()) return std::nullopt;
    return it->second;
}

void MemoryProtectedStore::write(const std::string& name, const std::string& value) {
    if (failAll) throw PlatformError("store unavailable");
    entries[name] = value;
}

// Removing a name that is not stored does nothing.
void MemoryProtectedStore::remove(const std::string& name) {
    if (failAll) throw PlatformError("store unavailable");
    entries.erase(name);
}

std::string FakeMachineIdentity::machineId() {
    if (failId) throw PlatformError("device information unavailable");
    return id;
}

std::string FakeMachineIdentity::computerName() {
    if (failNames) throw PlatformError("no computer name");
    return computer;
}

std::string FakeMachineIdentity::hostName() {
    if (failNames) throw PlatformError("no host name");
    return host;
}

// A failed launch throws before the counter and the next id change. With the defaults the first
// success returns 5000 and the second 5001.
int64_t FakeInstanceLauncher::launchInstance() {
    if (fail) throw PlatformError("cannot start the instance");
    ++launches;
    const int64_t pid = nextPid++;
    if (running) running->insert(pid);
    return pid;
}

// A failing call leaves any earlier registration in place.
void FakeDesktopToaster::initialize(const Registration& r) {
    if (failInitialize) throw PlatformError("no notification service (fake)");
    registration = r;
}

void FakeDesktopToaster::show(int id, const std::string& title, const std::string& body, const std::string& payload) {
    if (failShow) throw PlatformError("toast refused (fake)");
    shown.push_back({id, title, body, payload});
}

// Does nothing before a successful initialize() or without a tap callback. The payload need not
// belong to a recorded toast.
void FakeDesktopToaster::tap(std::optional<std::string> payload) {
    if (registration && registration->onTap) registration->onTap(std::move(payload));
}

FakePlatform::FakePlatform(const std::string& root) {
    Platform::Parts parts;
    auto p = std::make_unique<FakePlatformPaths>(root);
    auto s = std::make_unique<MemoryProtectedStore>();
    auto m = std::make_unique<FakeMachineIdentity>();
    auto e = std::make_unique<FakeExecutableInfo>();
    auto r = std::make_unique<FakeProcessProbe>();
    auto l = std::make_unique<FakeInstanceLauncher>();
    auto t = std::make_unique<FakeDesktopToaster>();
    toaster = t.get();
    // The launcher writes into the probe's own set, so a launched id is at once reported as
    // running. Both objects end up owned by the same Platform.
    l->running = &r->running;
    // The plain pointers must be taken before the moves below empty the owners; they stay usable
    // as long as the Platform keeps its parts.
    paths = p.get();
    store = s.get();
    machine = m.get();
    executable = e.get();
    processes = r.get();
    launcher = l.get();
    parts.paths = std::move(p);
    parts.protectedStore = std::move(s);
    parts.machine = std::move(m);
    parts.executable = std::move(e);
    parts.processes = std::move(r);
    parts.launcher = std::move(l);
    parts.toaster = std::move(t);
    platform = std::make_unique<Platform>(std::move(parts));
    Platform::setInstance(platform.get());
}

// The body runs before the members are destroyed, so the instance is cleared while the Platform
// still exists.
FakePlatform::~FakePlatform() { Platform::setInstance(nullptr); }

}  // namespace qv::platform
