// Native services of Windows, in plain Win32.
#include "platform/windows/balloon_desktop_toaster.h"
#include "platform/windows/windows_platform.h"

#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_error.h"
#include "platform/windows/dpapi_protected_store.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

// An unset variable and an empty one both give an empty string. When the buffer is too small the
// call answers the size needed with the terminator: a value of 300 characters answers 301, and the
// second round then answers 300, which fits.
std::wstring envW(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            return {};
        }
        // On success the count leaves out the terminator, so it is strictly below the buffer size.
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

// Unlike the environment call, this one does not tell the size needed: it cuts the path and
// answers the full buffer size. So the buffer doubles from 260 until the answer is smaller than
// it.
std::wstring modulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            throw PlatformError(lastErrorText("cannot name the running executable"));
        }
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        // Win32 paths end near 32767 characters. Doubling reaches 33280, and a buffer of that size
        // that is still full ends the search.
        if (path.size() >= 32768) {
            throw PlatformError("the path of the running executable is too long");
        }
        path.resize(path.size() * 2);
    }
}

// The executable's file name without its folder and without ".exe".
std::wstring exeStem(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // The case of the extension does not matter: "C:\Apps\Tool.EXE" gives "Tool". A file named
    // just ".exe" keeps its name, so the stem does not become empty.
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) {
        name.resize(name.size() - 4);
    }
    return name;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Where the part of an absolute path that CreateDirectory can create starts.
size_t rootLength(const std::wstring& p) {
    // Steps over count components, each with the separator behind it, and stops at the end of a
    // shorter path.
    auto skipComponents = [&](size_t from, int count) {
        size_t i = from;
        for (int k = 0; k < count; ++k) {
            while (i < p.size() && !isSeparator(p[i])) ++i;
            if (i < p.size()) ++i;
        }
        return i;
    };
    // The longer prefix is tested first, because the next two tests would match it as well and
    // stop too early. After the 8 characters of the prefix, server and share are skipped.
    if (p.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return skipComponents(8, 2);
    }
    if (p.rfind(L"\\\\?\\", 0) == 0) {
        // "\\?\C:\data" skips 4 characters and then "C:\", which gives 7.
        return skipComponents(4, 1);
    }
    if (p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1])) {
        // "\\server\share\dir" gives 15, the index of "dir"; neither a server nor a share can be
        // made as a folder.
        return skipComponents(2, 2);
    }
    if (p.size() >= 3 && p[1] == L':' && isSeparator(p[2])) {
        // The drive and its separator, so "C:\data" starts at index 3.
        return 3;
    }
    return 0;
}

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // The failure value has every bit set, the directory bit too, so it must be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring fullPath(const std::wstring& path) {
    // With no buffer the call answers the size including the terminator; the second call answers
    // the length without it.
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
        throw PlatformError(lastErrorText("not a usable folder path: " + narrow(path)));
    }
    std::wstring full(n, L'\0');
    const DWORD m = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    // A relative path depends on the current directory, which may change between the two calls and
    // make the result longer than the buffer.
    if (m == 0 || m >= n) {
        throw PlatformError(lastErrorText("not a usable folder path: " + narrow(path)));
    }
    full.resize(m);
    // Trailing separators go, but not the one of the root: "C:\" stays whole. makeDirs() relies on
    // this, as it knows the last folder by its end at full.size(); with a separator left there,
    // the folder would be created without its security attributes.
    while (full.size() > rootLength(full) && isSeparator(full.back())) {
        full.pop_back();
    }
    return full;
}

// Creates the folder and its missing parents; answers its full path. The
// folder itself, when it is new, gets the security attributes given.
std::wstring makeDirs(const std::wstring& path, SECURITY_ATTRIBUTES* attributes = nullptr) {
    if (path.empty()) {
        throw PlatformError("empty folder path");
    }
    const std::wstring full = fullPath(path);
    const size_t start = rootLength(full);
    // Runs one past the last character so that the end counts as a separator. For "C:\a\b" it
    // creates "C:\a" at index 4 and "C:\a\b" at index 6.
    for (size_t i = start; i <= full.size(); ++i) {
        if (i != full.size() && !isSeparator(full[i])) {
            continue;
        }
        // Nothing but the root lies before this point, and the root cannot be created.
        if (i == start) {
            continue;
        }
        const std::wstring partial = full.substr(0, i);
        // Only the last folder gets the attributes; new parents inherit their security as usual.
        if (!::CreateDirectoryW(partial.c_str(), i == full.size() ? attributes : nullptr)) {
            // Taken at once, since the check in isDirectory() makes a system call that can
            // overwrite it.
            const DWORD error = ::GetLastError();
            // Existing parents may answer "access denied" rather than
            // "already exists" when we may not create anything in them.
            if (!isDirectory(partial)) {
                throw PlatformError("cannot create folder " + narrow(partial) + ": " + errorText(error));
            }
        }
    }
    // Also covers a path that is only a root, for which the loop creates nothing.
    if (!isDirectory(full)) {
        throw PlatformError("not a folder: " + narrow(full));
    }
    return full;
}

// Asks the shell first and falls back to an environment variable, if one is given. With a null
// fallback, as for the documents folder, a shell failure is final. The path is freed whether or
// not the call succeeded, as the shell's contract asks.
std::wstring knownFolder(REFKNOWNFOLDERID id, const wchar_t* environmentFallback, const char* what) {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
    std::wstring result;
    if (SUCCEEDED(hr) && path) {
        result = path;
    }
    ::CoTaskMemFree(path);
    if (result.empty() && environmentFallback) {
        result = envW(environmentFallback);
    }
    if (result.empty()) {
        throw PlatformError(std::string("cannot name the ") + what + " folder: " + errorText(static_cast<DWORD>(hr)));
    }
    return result;
}

// Adds a separator only where one is lacking, so a temporary path that already ends in one does
// not get two. An empty base gives the bare name.
std::wstring join(std::wstring base, const std::wstring& name) {
    if (!base.empty() && !isSeparator(base.back())) {
        base += L'\\';
    }
    return base + name;
}

// The SID in text form, which goes into the private folder's DACL and into the name of the
// temporary folder.
std::string currentUserSid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        throw PlatformError(lastErrorText("cannot read the current user"));
    }
    UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // The first call fails on purpose and reports the size. The SID that TOKEN_USER points to lies
    // inside this buffer, so the buffer must live until the SID has been converted.
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        throw PlatformError(lastErrorText("cannot read the current user"));
    }
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        throw PlatformError(lastErrorText("cannot read the current user"));
    }
    std::string sid = narrow(text);
    ::LocalFree(text);
    return sid;
}

// The counterpart of mode 0700: a protected DACL that lets only the current
// user in, inherited by everything created inside.
class PrivateFolderSecurity {
public:
    PrivateFolderSecurity() {
        // In SDDL, P blocks entries inherited from the parent, and the single allow entry gives
        // full access (FA) to this SID, passed on to files (OI) and folders (CI). Since no other
        // entry exists, other accounts are granted nothing by this list.
        const std::wstring sddl = L"D:P(A;OICI;FA;;;" + widen(currentUserSid()) + L")";
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                    nullptr)) {
            throw PlatformError(lastErrorText("cannot describe a private folder"));
        }
        attributes_.nLength = sizeof attributes_;
        // attributes_ only points to the descriptor, so this object must stay alive while a folder
        // is being created with it.
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~PrivateFolderSecurity() { ::LocalFree(descriptor_); }
    // A copy would free the same descriptor twice.
    PrivateFolderSecurity(const PrivateFolderSecurity&) = delete;
    PrivateFolderSecurity& operator=(const PrivateFolderSecurity&) = delete;

    // For CreateDirectory: private from its first moment.
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

    // For a folder that was there already. One that another user made (whose
    // DACL we may not change) is refused, and so is a link that could lead
    // elsewhere.
    void apply(const std::wstring& folder) {
        // Reads the attributes of the path itself, so a junction or symbolic link shows as a
        // reparse point and is refused before any security is changed.
        const DWORD found = ::GetFileAttributesW(folder.c_str());
        if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            throw PlatformError("temporary folder is a link: " + narrow(folder));
        }
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        // Points into descriptor_ and is not freed on its own.
        PACL dacl = nullptr;
        ::GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
        // A copy, because the call takes a writable string.
        std::wstring name = folder;
        // The PROTECTED flag cuts the folder off from entries inherited from its parent; setting
        // the DACL alone would not ask for that. Owner and group are passed as null and stay as
        // they are.
        const DWORD error = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                    nullptr, nullptr, dacl, nullptr);
        if (error != ERROR_SUCCESS) {
            throw PlatformError("cannot make the temporary folder private: " + narrow(folder) + ": " +
                                errorText(error));
        }
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// The newer function is looked up at run time, once, because a direct import would keep the
// program from starting on systems that lack it.
std::wstring systemTempPath() {
    using GetTempPath2Fn = DWORD(WINAPI*)(DWORD, LPWSTR);
    // GetTempPath2 (newer systems) answers a folder that SYSTEM processes do
    // not share with everyone; elsewhere GetTempPath (TMP, TEMP, USERPROFILE).
    static const auto getTempPath2 = reinterpret_cast<GetTempPath2Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    wchar_t buffer[MAX_PATH + 2] = {};
    // Answers the length without the terminator on success, or the size needed when the buffer is
    // too small.
    const DWORD n = getTempPath2 ? getTempPath2(MAX_PATH + 1, buffer) : ::GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH + 1) {
        throw PlatformError(lastErrorText("cannot name the temporary folder"));
    }
    return std::wstring(buffer, n);
}

// When this variable is set, the folder methods below put everything under it (tmp, cache,
// documents, support) and do not consult the known folders or the version resource. Set but empty
// counts as unset.
std::wstring homeRoot() { return envW(L"QUORVANE_HOME"); }

class WindowsExecutableInfo final : public ExecutableInfo {
public:
    // Reads the executable's own version resource. Without a usable one it answers nullopt rather
    // than throwing, and appNames() then falls back on the file name.
    std::optional<ExecutableVersion> version() override {
        const std::wstring path = modulePath();
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0) {
            return std::nullopt;
        }
        std::vector<BYTE> data(size);
        if (!::GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
            return std::nullopt;
        }
        // Points into data, as do the other results of VerQueryValueW, so data must outlive their
        // use.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
            length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD) {
            return std::nullopt;
        }
        ExecutableVersion v;
        v.version = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                    std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                    std::to_string(HIWORD(fixed->dwProductVersionLS));
        v.build = std::to_string(LOWORD(fixed->dwProductVersionLS));
        v.product = stringValue(data, L"ProductName");
        v.company = stringValue(data, L"CompanyName");
        v.appId = stringValue(data, L"InternalName");
        // appId is filled even when the resource has no internal name.
        if (v.appId.empty()) {
            v.appId = narrow(exeStem(path));
        }
        return v;
    }

    std::string executablePath() override { return narrow(modulePath()); }

private:
    // A string of the first language block that has it; the blocks the file
    // lists first, then the usual US English ones.
    static std::string stringValue(std::vector<BYTE>& data, const wchar_t* key) {
        struct Translation {
            WORD language;
            WORD codePage;
        };
        std::vector<Translation> blocks;
        Translation* listed = nullptr;
        UINT length = 0;
        if (::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&listed), &length) &&
            listed) {
            // Here the length is in bytes: 8 bytes are two blocks of 4.
            blocks.assign(listed, listed + length / sizeof(Translation));
        }
        // Appended after the listed blocks, so they count only when those lack the string or hold
        // it empty.
        blocks.push_back({0x0409, 0x04b0});
        blocks.push_back({0x0409, 0x04e4});
        for (const Translation& t : blocks) {
            wchar_t query[64];
            // Language and code page become eight hex digits, as in
            // "\StringFileInfo\040904b0\ProductName". The longest key used here makes 37
            // characters, well within the array.
            swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\%ls", t.language, t.codePage, key);
            wchar_t* value = nullptr;
            UINT chars = 0;
            if (::VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &chars) && value && chars > 0) {
                // For strings the length is in characters and may include the terminator; wcsnlen
                // stops there and does not read past the value.
                std::wstring text(value, wcsnlen(value, chars));
                if (!text.empty()) {
                    return narrow(text);
                }
            }
        }
        return {};
    }
};

class WindowsMachineIdentity final : public MachineIdentity {
public:
    // Asks for the size, then reads, and tries again with the new size if the value grew in
    // between. A missing id is an empty string; other failures throw, as does a value that still
    // does not fit after five reads.
    std::string machineId() override {
        static const wchar_t* key = L"SOFTWARE\\Microsoft\\SQMClient";
        static const wchar_t* value = L"MachineId";
        DWORD size = 0;
        LSTATUS status = ::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, nullptr, &size);
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (status == ERROR_FILE_NOT_FOUND) {
                // No key or no value: the machine has no id.
                return {};
            }
            if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
                break;
            }
            // size is in bytes, so 78 bytes make room for 39 characters and one to spare.
            std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
            DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
            status = ::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, text.data(), &bytes);
            if (status == ERROR_SUCCESS) {
                // The byte count includes the terminator, which must not end up in the id.
                text.resize(wcsnlen(text.c_str(), bytes / sizeof(wchar_t)));
                return narrow(text);
            }
            // ERROR_MORE_DATA: the value grew in between; bytes holds its size.
            size = bytes;
        }
        throw PlatformError("cannot read the machine id: " + errorText(static_cast<DWORD>(status)));
    }

    std::string computerName() override { return name(ComputerNameNetBIOS, "computer name"); }

    std::string hostName() override { return name(ComputerNameDnsHostname, "host name"); }

    std::string osVersion() override {
        using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
        // RtlGetVersion answers the real version; GetVersionEx answers what
        // the executable's manifest claims to support.
        const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
        RTL_OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (!rtlGetVersion || rtlGetVersion(&info) != 0) {
            // Answered instead of an error when the function cannot be found or fails.
            return "Windows";
        }
        // These are the system's internal numbers: Windows 11 also reports 10.0 and differs by its
        // build, as in "Windows 10.0.22631".
        std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." +
                           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
        const std::wstring servicePack(info.szCSDVersion, wcsnlen(info.szCSDVersion, 128));
        if (!servicePack.empty()) {
            text += " " + narrow(servicePack);
        }
        return text;
    }

private:
    static std::string name(COMPUTER_NAME_FORMAT format, const char* what) {
        std::wstring buffer(64, L'\0');
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Goes in as the capacity. It comes back as the length without the terminator on
            // success, or as the size needed with ERROR_MORE_DATA.
            DWORD size = static_cast<DWORD>(buffer.size());
            if (::GetComputerNameExW(format, buffer.data(), &size)) {
                buffer.resize(size);
                return narrow(buffer);
            }
            // Only a buffer that is too small is worth another try; other errors go straight to
            // the throw.
            if (::GetLastError() != ERROR_MORE_DATA) {
                break;
            }
            buffer.resize(size + 1);
        }
        throw PlatformError(lastErrorText(std::string("cannot read the ") + what));
    }
};

class WindowsProcessProbe final : public ProcessProbe {
public:
    int64_t currentPid() override { return static_cast<int64_t>(::GetCurrentProcessId()); }

    bool isRunning(int64_t pid) override {
        // Checked before the cast, which would wrap: 4294967300 would turn into process 4.
        if (pid <= 0 || pid > static_cast<int64_t>(MAXDWORD)) {
            return false;
        }
        // SYNCHRONIZE is needed for the wait below, the limited query right for the exit code.
        UniqueHandle process(
            ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
        if (!process) {
            // A process we may not open (another user's, a protected one)
            // exists all the same; an unknown id is refused as a parameter.
            return ::GetLastError() == ERROR_ACCESS_DENIED;
        }
        // The process object outlives the process while anyone holds a
        // handle to it: only an unsignalled process still runs.
        const DWORD wait = ::WaitForSingleObject(process.get(), 0);
        if (wait == WAIT_TIMEOUT) {
            return true;
        }
        if (wait == WAIT_OBJECT_0) {
            return false;
        }
        // Reached only when the wait itself failed; the exit code then decides.
        DWORD code = 0;
        return ::GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
    }
};

class WindowsInstanceLauncher final : public InstanceLauncher {
public:
    // Starts a second copy of the running executable and answers its process id without waiting
    // for it to come up.
    int64_t launchInstance() override {
        const std::wstring exe = modulePath();
        // argv[0] only: the executable takes no arguments.
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        // No console, its own process group (our Ctrl+C is not its), no
        // inherited handles; out of our job where the job allows it, so that
        // it outlives us.
        const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
        // The command line is passed as a writable buffer, because CreateProcessW may modify it.
        BOOL ok = ::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                   flags | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &started);
        // A job that forbids breaking away answers "access denied", so the start is tried again
        // inside the job. If access was denied for another reason, the second try fails too and
        // its error is reported.
        if (!ok && ::GetLastError() == ERROR_ACCESS_DENIED) {
            ok = ::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                                  &startup, &started);
        }
        if (!ok) {
            throw PlatformError(lastErrorText("cannot start the instance " + narrow(exe)));
        }
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
        // Closing the two handles above does not end the new process; only its id is kept.
        return static_cast<int64_t>(started.dwProcessId);
    }
};

// The DPAPI store in the support folder, opened on first use since naming
// the folder may fail.
class LazyProtectedStore final : public ProtectedStore {
public:
    // paths is borrowed and must outlive this store.
    explicit LazyProtectedStore(PlatformPaths* paths) : paths_(paths) {}

    std::optional<std::string> read(const std::string& name) override { return store().read(name); }
    void write(const std::string& name, const std::string& value) override { store().write(name, value); }
    void remove(const std::string& name) override { store().remove(name); }
    std::string backend() const override { return "dpapi"; }

private:
    ProtectedStore& store() {
        // Guards only the creation: the lock is gone when store() returns, and the operations run
        // outside it. The returned reference stays good because store_ is not replaced once it is
        // set.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!store_) {
            // If naming the folder throws, store_ stays empty and the next call tries again.
            store_ = std::make_unique<DpapiProtectedStore>(paths_->supportDirectory() + "\\secrets.dat");
        }
        return *store_;
    }

    PlatformPaths* paths_;
    std::mutex mutex_;
    std::unique_ptr<ProtectedStore> store_;
};

}  // namespace

// Makes a single folder name from free text: "My/App. " becomes "My_App". Separators are replaced
// and trailing dots removed, so the result cannot lead to another folder. It may be empty, as for
// "..", and callers must handle that.
std::string WindowsPlatformPaths::folderName(const std::string& text) {
    std::wstring name = widen(text);
    for (wchar_t& c : name) {
        if (c < 0x20 || wcschr(L"<>:\"/\\|?*", c) != nullptr) {
            c = L'_';
        }
    }
    while (!name.empty() && std::iswspace(name.front())) {
        name.erase(name.begin());
    }
    // Win32 drops dots and spaces at the end of a name, so the folder on disk would otherwise
    // differ from the name used here.
    while (!name.empty() && (std::iswspace(name.back()) || name.back() == L'.')) {
        name.pop_back();
    }
    // CON, PRN, AUX, NUL, COM1-9, LPT1-9 name devices, also with an extension.
    const std::wstring base = name.substr(0, name.find(L'.'));
    static const wchar_t* devices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    bool device = std::any_of(std::begin(devices), std::end(devices),
                              [&](const wchar_t* d) { return _wcsicmp(base.c_str(), d) == 0; });
    // Exactly four characters ending in 1 to 9: "COM1" is caught, "COM0" and "COM10" are not.
    if (base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0) &&
        base[3] >= L'1' && base[3] <= L'9') {
        device = true;
    }
    if (device) {
        // "con.txt" becomes "_con.txt", which no longer names a device.
        name.insert(name.begin(), L'_');
    }
    return narrow(name);
}

namespace {

struct AppNames {
    std::wstring company;  // may be empty
    std::wstring product;
};

// Takes the names from the version resource and cleans them for use as folders. The results decide
// where cache and support data lie, the secrets file included, so changing the company or product
// in the resource leads to other folders.
AppNames appNames(ExecutableInfo& executable) {
    const std::optional<ExecutableVersion> info = executable.version();
    AppNames names;
    if (info) {
        names.company = widen(WindowsPlatformPaths::folderName(info->company));
        names.product = widen(WindowsPlatformPaths::folderName(info->product));
    }
    // Covers both a missing resource and a product name of which cleaning left nothing.
    if (names.product.empty()) {
        names.product = widen(WindowsPlatformPaths::folderName(narrow(exeStem(widen(executable.executablePath())))));
    }
    // Without this check the data would land directly in the shared application data folder.
    if (names.product.empty()) {
        throw PlatformError("cannot name the application folder");
    }
    return names;
}

}  // namespace

std::string WindowsPlatformPaths::temporaryDirectory() {
    const std::wstring root = homeRoot();
    // Built before the folder, so that a new one is private from its creation; apply() then does
    // the same for one that already existed.
    PrivateFolderSecurity security;
    // The SID keeps the folders of several users apart where they share one temporary directory.
    const std::wstring folder =
        makeDirs(root.empty() ? join(systemTempPath(), L"quorvane-" + widen(currentUserSid())) : join(root, L"tmp"),
                 security.attributes());
    security.apply(folder);
    return narrow(folder);
}

std::string WindowsPlatformPaths::cacheDirectory() {
    const std::wstring root = homeRoot();
    if (!root.empty()) {
        return narrow(makeDirs(join(root, L"cache")));
    }
    // The cache uses the product name alone, without the company level that supportDirectory()
    // adds.
    const AppNames names = appNames(executable_);
    return narrow(
        makeDirs(join(knownFolder(FOLDERID_LocalAppData, L"LOCALAPPDATA", "local application data"), names.product)));
}

std::string WindowsPlatformPaths::documentsDirectory() {
    const std::wstring root = homeRoot();
    if (!root.empty()) {
        return narrow(makeDirs(join(root, L"documents")));
    }
    // A fixed name, so this folder does not depend on the version resource.
    return narrow(makeDirs(join(knownFolder(FOLDERID_Documents, nullptr, "documents"), L"Quorvane")));
}

std::string WindowsPlatformPaths::supportDirectory() {
    const std::wstring root = homeRoot();
    if (!root.empty()) {
        return narrow(makeDirs(join(root, L"support")));
    }
    const AppNames names = appNames(executable_);
    std::wstring folder = knownFolder(FOLDERID_RoamingAppData, L"APPDATA", "application data");
    // A program without a company name gets its product folder directly under the application
    // data.
    if (!names.company.empty()) {
        folder = join(folder, names.company);
    }
    return narrow(makeDirs(join(folder, names.product)));
}

// Wires the Windows services together. The order matters: the paths need the executable object and
// the store needs the paths.
std::unique_ptr<Platform> Platform::createNative() {
    Parts parts;
    auto executable = std::make_unique<WindowsExecutableInfo>();
    parts.paths = std::make_unique<WindowsPlatformPaths>(*executable);
    // Creates no folder yet; the first access to a secret does that.
    parts.protectedStore = std::make_unique<LazyProtectedStore>(parts.paths.get());
    parts.machine = std::make_unique<WindowsMachineIdentity>();
    // Moving the pointer hands over ownership but leaves the object at its address, so the
    // reference given to the paths stays valid.
    parts.executable = std::move(executable);
    parts.processes = std::make_unique<WindowsProcessProbe>();
    parts.launcher = std::make_unique<WindowsInstanceLauncher>();
    parts.toaster = std::make_unique<BalloonDesktopToaster>();
    return std::make_unique<Platform>(std::move(parts));
}

}  // namespace qv::platform
