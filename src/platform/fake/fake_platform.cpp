#include "platform/fake/fake_platform.h"

#include <filesystem>

#include "platform/platform_error.h"

namespace qv::platform {

std::string FakePlatformPaths::dir(const char* name) {
    if (failSupport && std::string(name) == "support") {
        throw PlatformError("support folder unavailable");
    }
    std::filesystem::path p = std::filesystem::path(root_) / name;
    std::filesystem::create_directories(p);
    return p.string();
}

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

FakePlatform::FakePlatform(const std::string& root) {
    Platform::Parts parts;
    auto p = std::make_unique<FakePlatformPaths>(root);
    auto s = std::make_unique<MemoryProtectedStore>();
    auto m = std::make_unique<FakeMachineIdentity>();
    auto e = std::make_unique<FakeExecutableInfo>();
    auto r = std::make_unique<FakeProcessProbe>();
    paths = p.get();
    store = s.get();
    machine = m.get();
    executable = e.get();
    processes = r.get();
    parts.paths = std::move(p);
    parts.protectedStore = std::move(s);
    parts.machine = std::move(m);
    parts.executable = std::move(e);
    parts.processes = std::move(r);
    platform = std::make_unique<Platform>(std::move(parts));
    Platform::setInstance(platform.get());
}

FakePlatform::~FakePlatform() { Platform::setInstance(nullptr); }

}  // namespace qv::platform
