#pragma once

// Helpers of the platform tests that build on every system the platform
// layer supports (no Qt: the Windows tests are cross-built without it).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/protected_store.h"

namespace qv::platform::test {

// UTF-8 text <-> filesystem path, the same on every system (a narrow path
// means the ANSI code page on Windows).
std::filesystem::path fsPath(const std::string& utf8);
std::string utf8(const std::filesystem::path& path);

// The system's separator between a folder and a name.
std::string joinPath(const std::string& folder, const std::string& name);

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return joinPath(path_, name); }

private:
    std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable of this process
// for the life of the object, in the form the platform code reads it.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::optional<std::string> getEnv(const std::string& name);
void setEnv(const std::string& name, const std::optional<std::string>& value);

// Polls cond every few milliseconds until it holds or limitMs pass. Only for
// waiting on other processes, never on the code's own timers.
bool waitFor(const std::function<bool()>& cond, int limitMs = 10000);

std::optional<std::string> readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The test executable started as a further instance: with the variable
// kChildVariable naming a report file, it writes "<pid> <session id> <argument
// count>" there (the session id is 0 on Windows) and waits, at most 30 s, for
// the file "<report>.stop" before it ends, never reaching main().
inline constexpr const char* kChildVariable = "QV_PLATFORM_TEST_CHILD";

struct ChildReport {
    int64_t pid = 0;
    int64_t session = 0;
    int arguments = 0;
};
std::optional<ChildReport> readChildReport(const std::string& path);

// The file-backed secret store of this system, on the given file.
std::unique_ptr<ProtectedStore> makeFileStore(const std::string& path);

}  // namespace qv::platform::test
