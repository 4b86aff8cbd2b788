/*
 * Gives the platform tests their files, folders, environment variables and waiting, with UTF-8
 * strings as the common form on every system. Text is converted only where it meets the system: to
 * a filesystem path, or to UTF-16 for the Windows calls. The static object at the end runs before
 * main() and, when its variable is set, turns the process into a child that writes three numbers,
 * which readChildReport parses in the same order.
 */
#include "contract_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace qv::platform::test {

std::filesystem::path fsPath(const std::string& utf8) {
    // The bytes are copied unchanged into char8_t, the character type that makes the path
    // constructor read them as UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string joinPath(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    // On Windows both slashes count as an ending separator. An empty folder still gets one, so ""
    // and "a" give "/a" on Linux.
    if (!folder.empty() && (folder.back() == '/' || folder.back() == separator)) {
        return folder + name;
    }
    return folder + separator + name;
}

namespace {

int64_t ownPid() {
#ifdef _WIN32
    return static_cast<int64_t>(::GetCurrentProcessId());
#else
    return static_cast<int64_t>(::getpid());
#endif
}

#ifdef _WIN32
std::wstring wide(const std::string& utf8) {
    // The conversion call rejects a length of 0, so empty text is answered first.
    if (utf8.empty()) return {};
    // The first call only counts. As the length is passed explicitly, no terminating null is
    // counted, and the string gets exactly the size of the text.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string fromWide(const std::wstring& text) {
    if (text.empty()) return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
#endif

}  // namespace

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        const std::string name = "qv-platform-" + std::to_string(ownPid()) + "-" + std::to_string(counter++);
        const auto p = base / name;
        // create_directory returns false when the folder already exists, for instance one left by
        // an earlier process with the same id; the loop then takes the next number. Other errors
        // throw.
        if (std::filesystem::create_directory(p)) {
            path_ = utf8(p);
            return;
        }
    }
}

TempDir::~TempDir() {
    // The overload with an error code keeps the destructor from throwing when something in the
    // folder can't be removed.
    std::error_code ignored;
    std::filesystem::remove_all(fsPath(path_), ignored);
}

std::optional<std::string> getEnv(const std::string& name) {
#ifdef _WIN32
    const std::wstring n = wide(name);
    const DWORD size = ::GetEnvironmentVariableW(n.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    // The size asked for includes the terminating null, while the second call returns the length
    // without it: "abc" gives 4 and then 3, hence the resize.
    std::wstring value(size, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(n.c_str(), value.data(), size);
    value.resize(got);
    return fromWide(value);
#else
    const char* v = std::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
#endif
}

// On Windows this changes the process environment that getEnv reads, not the C runtime's own copy
// behind std::getenv.
void setEnv(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
#else
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
#endif
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(getEnv(name_)) {
    // The old value was read in the initialiser list, through name_ because the parameter has been
    // moved from; name_ must stay declared before old_.
    setEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { setEnv(name_, old_); }

bool waitFor(const std::function<bool()>& cond, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the clock, so it runs at least once even with a limit of 0,
    // and once more after the last sleep.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(fsPath(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file sets the fail bit on text, but str() still gives "", so only a file that can't
    // be opened yields nullopt.
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::optional<ChildReport> readChildReport(const std::string& path) {
    const auto text = readFile(path);
    if (!text) {
        return std::nullopt;
    }
    std::istringstream in(*text);
    ChildReport r;
    // A missing and an incomplete report give the same nullopt, so a caller can simply poll until
    // a value comes.
    if (!(in >> r.pid >> r.session >> r.arguments)) {
        return std::nullopt;
    }
    return r;
}

namespace {

// The child side of the launcher tests, run before main() when the variable
// is set.
struct ChildMode {
    ChildMode() {
        const auto report = getEnv(kChildVariable);
        if (!report || report->empty()) {
            return;
        }
        ChildReport r;
        r.pid = ownPid();
#ifdef _WIN32
        int argc = 0;
        // Only the count is wanted, so the array is freed at once.
        if (LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc)) {
            ::LocalFree(argv);
        }
        r.arguments = argc;
#else
        r.session = static_cast<int64_t>(::getsid(0));
        const auto cmdline = readFile("/proc/self/cmdline").value_or("");
        // Each argument in this file ends with a null, so counting nulls counts arguments, the
        // program's name included: "test\0-a\0" gives 2.
        for (char c : cmdline) {
            r.arguments += c == '\0' ? 1 : 0;
        }
#endif
        // Written aside and renamed, so the test never reads half a report.
        const std::string part = *report + ".part";
        writeFile(part,
                  std::to_string(r.pid) + " " + std::to_string(r.session) + " " + std::to_string(r.arguments) + "\n");
        std::error_code ignored;
        std::filesystem::rename(fsPath(part), fsPath(*report), ignored);
        const auto stop = fsPath(*report + ".stop");
        waitFor([&] { return std::filesystem::exists(stop); }, 30000);
        // _Exit skips destructors and exit handlers, which matters as other static objects may not
        // have been constructed yet.
        std::_Exit(0);
    }
};

// Nothing refers to this object; its constructor is the whole point, and removing it would let the
// child run the tests.
const ChildMode childMode;

}  // namespace

}  // namespace qv::platform::test
