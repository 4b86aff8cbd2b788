// Cases of the Windows implementations that have no Linux counterpart.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <filesystem>
#include <functional>

#include "contract_support.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "platform/platform_error.h"
#include "platform/windows/dpapi_protected_store.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_platform.h"

namespace qv::platform {

// Supplies the DPAPI store behind makeFileStore and then checks Windows behaviour: folder names
// and access rights, the secrets file, the machine id in the registry, version data and process
// handles. Tests of the user's real folders clear QUORVANE_HOME, while others point it at a
// temporary directory to keep the platform's files there. RemoveAfterwards and MachineIdValue
// record the state they find before a test changes it and undo the change in their destructors,
// which also run when an ASSERT leaves the test early.
std::unique_ptr<ProtectedStore> test::makeFileStore(const std::string& path) {
    return std::make_unique<DpapiProtectedStore>(path);
}

namespace {

using test::fsPath;
using test::joinPath;
using test::ScopedEnv;
using test::TempDir;

// KF_FLAG_CREATE makes the folder if the profile lacks it, so a fresh account gives a path too.
std::string knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)));
    // The text is copied out before the shell's buffer, which the caller has to free, is released.
    const std::string text = narrow(path);
    ::CoTaskMemFree(path);
    return text;
}

std::string tempPath() {
    // GetTempPathW returns the length without the terminator, at most MAX_PATH + 1, so the buffer
    // has one place more for the zero. The path ends in a backslash: "C:\Temp\" gives n = 8.
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    return narrow(std::wstring(buffer, n));
}

// Removes, at the end of a test, the folders a case created in the user's
// real profile.
class RemoveAfterwards {
public:
    // Takes note of a path only if nothing is there yet, so folders the user already had are left
    // alone. It has to be called before the code under test can create the folder.
    void add(const std::string& path) {
        if (!std::filesystem::exists(fsPath(path))) {
            paths_.push_back(path);
        }
    }
    // Goes backwards, so a folder noted later, perhaps inside an earlier one, is removed first.
    // The error_code overload reports failures there instead of throwing out of a destructor.
    ~RemoveAfterwards() {
        for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) {
            std::error_code ignored;
            std::filesystem::remove_all(fsPath(*it), ignored);
        }
    }

private:
    std::vector<std::string> paths_;
};

TEST(WindowsPaths, FoldersOfTheUserNamedAfterTheExecutable) {
    ScopedEnv noHome("QUORVANE_HOME", std::nullopt);
    auto native = Platform::createNative();
    PlatformPaths& paths = native->paths();
    const std::string roaming = knownFolder(FOLDERID_RoamingAppData);
    const std::string local = knownFolder(FOLDERID_LocalAppData);

    RemoveAfterwards cleanup;
    // Noting the company folder is enough for the support directory, as remove_all takes the
    // product folder inside it along. The three notes come before the first question for a path,
    // because the folders exist once asked for.
    cleanup.add(joinPath(roaming, QV_TEST_COMPANY));
    cleanup.add(joinPath(local, QV_TEST_PRODUCT));
    cleanup.add(joinPath(knownFolder(FOLDERID_Documents), "Quorvane"));

    // Company and product of the test executable's version resource.
    EXPECT_EQ(paths.supportDirectory(), joinPath(joinPath(roaming, QV_TEST_COMPANY), QV_TEST_PRODUCT));
    EXPECT_EQ(paths.cacheDirectory(), joinPath(local, QV_TEST_PRODUCT));
    EXPECT_EQ(paths.documentsDirectory(), joinPath(knownFolder(FOLDERID_Documents), "Quorvane"));
    for (const std::string& folder : {paths.supportDirectory(), paths.cacheDirectory(), paths.documentsDirectory()}) {
        EXPECT_TRUE(std::filesystem::is_directory(fsPath(folder))) << folder;
    }

    const std::string tmp = paths.temporaryDirectory();
    cleanup.add(tmp);
    // rfind with position 0 can only match at the very start, so this is a prefix test. Windows
    // user SIDs in text form begin with "S-1-"; the rest differs by user and is left open.
    EXPECT_EQ(tmp.rfind(joinPath(tempPath(), "quorvane-S-1-"), 0), 0u) << tmp;
    EXPECT_TRUE(std::filesystem::is_directory(fsPath(tmp)));
}

TEST(WindowsPaths, FolderNamesFromVersionInformationOrTheExecutableName) {
    ScopedEnv noHome("QUORVANE_HOME", std::nullopt);
    const std::string roaming = knownFolder(FOLDERID_RoamingAppData);
    const std::string local = knownFolder(FOLDERID_LocalAppData);
    struct Case {
        std::optional<ExecutableVersion> info;
        std::string exe;
        std::string support;  // under roaming AppData
        std::string cache;    // under local AppData
    };
    // The last row shows the rules together: backslashes in the product become underscores, giving
    // ".._.._Qv Evil", and the company ".." is reduced to nothing, so the support path has no
    // company level at all.
    const Case cases[] = {
        {ExecutableVersion{"1.0.0", "1", "Qv Chat", "Qv Corp", "id"}, "C:\\apps\\a.exe", "Qv Corp\\Qv Chat", "Qv Chat"},
        {ExecutableVersion{"1.0.0", "1", "Qv Solo", "", "id"}, "C:\\apps\\a.exe", "Qv Solo", "Qv Solo"},
        // No version resource, or one without a product: the executable's name.
        {std::nullopt, "C:\\apps\\Qv Tool.exe", "Qv Tool", "Qv Tool"},
        {ExecutableVersion{"1.0.0", "1", "", "Qv Corp", "id"}, "C:\\apps\\Qv Tool2.EXE", "Qv Corp\\Qv Tool2",
         "Qv Tool2"},
        // Names from a resource never climb out of the folder.
        {ExecutableVersion{"1.0.0", "1", "..\\..\\Qv Evil", "..", "id"}, "C:\\apps\\a.exe", ".._.._Qv Evil",
         ".._.._Qv Evil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe + " -> " + c.support);
        FakeExecutableInfo exe;
        exe.info = c.info;
        exe.path = c.exe;
        WindowsPlatformPaths paths(exe);
        RemoveAfterwards cleanup;
        // The outermost folder of the case: "Qv Corp\Qv Chat" gives "Qv Corp". Without a backslash
        // find returns npos and substr keeps the whole name, as for "Qv Solo".
        const std::string top = c.support.substr(0, c.support.find('\\'));
        cleanup.add(joinPath(roaming, top));
        cleanup.add(joinPath(local, c.cache));
        EXPECT_EQ(paths.supportDirectory(), joinPath(roaming, c.support));
        EXPECT_EQ(paths.cacheDirectory(), joinPath(local, c.cache));
    }
}

// Characters that a file name can't hold, control characters among them, turn into underscores;
// outer blanks and trailing dots go, which leaves nothing of "..". Device names get an underscore
// in front in either case and even with an extension, while COM0 and CONSOLE are ordinary names.
TEST(WindowsPaths, FolderNameKeepsOneSafeComponent) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case c :
         {Case{"Quorvane", "Quorvane"}, Case{"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
          Case{"  spaced out... ", "spaced out"}, Case{"tab\there", "tab_here"}, Case{"..", ""}, Case{".", ""},
          Case{"", ""}, Case{"CON", "_CON"}, Case{"nul.txt", "_nul.txt"}, Case{"Com1", "_Com1"}, Case{"COM0", "COM0"},
          Case{"CONSOLE", "CONSOLE"}, Case{"中文 产品", "中文 产品"}}) {
        EXPECT_EQ(WindowsPlatformPaths::folderName(c.in), c.out) << c.in;
    }
}

// Wine's ntdll exports this function and the one of Windows does not, so finding it is the test.
bool underWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WindowsPaths, TemporaryFolderAdmitsOnlyTheCurrentUser) {
    if (underWine()) {
        // Wine answers a DACL made up from the Unix mode bits and does not
        // keep the one it is given.
        GTEST_SKIP() << "Wine keeps no file ACLs";
    }
    TempDir dir;
    ScopedEnv home("QUORVANE_HOME", dir.path());
    // A folder that was there before, open to everyone, is closed again.
    ASSERT_TRUE(std::filesystem::create_directory(fsPath(dir.file("tmp"))));
    // Comes after the folder was made, so temporaryDirectory() meets an existing folder and has to
    // replace its access list, not just create one.
    auto native = Platform::createNative();
    const std::string tmp = native->paths().temporaryDirectory();
    ASSERT_EQ(tmp, dir.file("tmp"));

    // The list is not a copy: it points into the descriptor. Only the descriptor is freed, and
    // only after the last look at the entry's SID.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(widen(tmp).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                      &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "inherited entries would let others in";
    ASSERT_NE(dacl, nullptr);
    // With inheritance cut off, a single entry is the whole of the access list; the checks below
    // show that it allows, and whom.
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // The call writes a TOKEN_USER and, behind it, the SID it points to, so the buffer must be
    // larger than the struct and outlive the comparison. A SID takes at most 68 bytes.
    BYTE user[256];
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    ::CloseHandle(token);
    // SidStart is the first part of a SID stored in the entry itself, so its address serves as the
    // SID pointer.
    EXPECT_TRUE(::EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
    ::LocalFree(descriptor);
}

// The secrets file: one "hex(name) hex(protected bytes)" line per entry.
std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Read as unsigned, bytes from 0x80 up don't turn into negative indexes. The letter k, 0x6b,
    // gives digits[6] and digits[11], that is "6b".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string lineOf(const std::string& file, const std::string& name) {
    const std::string text = test::readFile(file).value_or("");
    const std::string start = hexOf(name) + " ";
    const size_t at = text.find(start);
    // A match counts only at the start of a line. The hex of "en", 656e, is also the end of the
    // hex of "token", 746f6b656e, and a hit there gives an empty result.
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) {
        return {};
    }
    // The line comes back without its newline. If the last line has none, npos makes the count
    // huge and substr stops at the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

TEST(DpapiStore, ValuesAreNotInTheFileInTheClear) {
    TempDir dir;
    const std::string file = dir.file("secrets.dat");
    DpapiProtectedStore store(file);
    store.write("token", "hunter2-very-secret");
    const std::string text = test::readFile(file).value_or("");
    // An empty or missing file would pass both searches below without proving anything.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    // The file holds its bytes as hex, so a value merely written in hex and not protected would
    // escape the plain search above.
    EXPECT_EQ(text.find(hexOf("hunter2")), std::string::npos);
}

TEST(DpapiStore, AlteredOrMovedBytesAreAnErrorNotAValue) {
    TempDir dir;
    const std::string file = dir.file("secrets.dat");
    DpapiProtectedStore store(file);
    store.write("token", "secret-token");
    store.write("user", "42");
    const std::string tokenLine = lineOf(file, "token");
    const std::string userLine = lineOf(file, "user");
    ASSERT_FALSE(tokenLine.empty());
    ASSERT_FALSE(userLine.empty());

    struct Case {
        const char* what;
        std::function<std::string()> tokenLine;
    };
    // The damage keeps the line well formed, so the protection has to notice it and not the
    // parser: cutting 8 hex digits removes 4 whole bytes, and the last case puts the hex of
    // "token" before everything from the user line's blank onwards.
    const Case cases[] = {
        {"a flipped bit in the protected bytes",
         [&] {
             std::string line = tokenLine;
             char& digit = line[line.size() - 10];
             // The digit changes whatever it was, and stays a valid hex digit: 0 becomes 1,
             // anything else becomes 0.
             digit = digit == '0' ? '1' : '0';
             return line;
         }},
        {"protected bytes cut short", [&] { return tokenLine.substr(0, tokenLine.size() - 8); }},
        // The user's value under the token's name: bound to its own name, it
        // does not decrypt there.
        {"another entry's bytes", [&] { return hexOf("token") + userLine.substr(userLine.find(' ')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewrites the whole file behind the open store, undoing the "fresh" value of the previous
        // round. The read must go to the file: a value remembered from write() would come back
        // without an error.
        test::writeFile(file, c.tokenLine() + "\n" + userLine + "\n");
        EXPECT_THROW(store.read("token"), PlatformError);
        // The other entry is unharmed, and the damaged one can be written anew.
        EXPECT_EQ(store.read("user"), std::optional<std::string>("42"));
        store.write("token", "fresh");
        EXPECT_EQ(store.read("token"), std::optional<std::string>("fresh"));
    }
}

TEST(DpapiStore, NativeStoreLivesInTheSupportFolder) {
    TempDir dir;
    ScopedEnv home("QUORVANE_HOME", dir.path());
    auto native = Platform::createNative();
    EXPECT_EQ(native->protectedStore().backend(), "dpapi");
    native->protectedStore().write("pendrak_secure_userId_1", "42");
    EXPECT_TRUE(std::filesystem::exists(fsPath(joinPath(dir.file("support"), "secrets.dat"))));
    // A second platform object reads the value, so it comes from what was stored and not from the
    // first object's memory.
    EXPECT_EQ(Platform::createNative()->protectedStore().read("pendrak_secure_userId_1"),
              std::optional<std::string>("42"));
}

// The registry value the machine id comes from, put back as it was found.
class MachineIdValue {
public:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\SQMClient";
    static constexpr const wchar_t* kValue = L"MachineId";

    // Records which of three states it found: key and value, key alone, or neither. The value is
    // read in two steps, first its size and then its bytes, and kept raw with its type so that any
    // kind of value can be written back.
    MachineIdValue() {
        HKEY key = nullptr;
        keyExisted_ = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (keyExisted_) {
            DWORD type = 0;
            DWORD size = 0;
            if (::RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
                old_.resize(size);
                ::RegQueryValueExW(key, kValue, nullptr, &type, old_.data(), &size);
                oldType_ = type;
                hadValue_ = true;
            }
            ::RegCloseKey(key);
        }
    }
    // Undoes just what was added: the old value is written back, a value that wasn't there is
    // deleted, and a key that wasn't there goes altogether. The key may be new because
    // RegSetKeyValueW creates it when missing.
    ~MachineIdValue() {
        if (hadValue_) {
            ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, kValue, oldType_, old_.data(), static_cast<DWORD>(old_.size()));
        } else if (keyExisted_) {
            ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, kValue);
        } else {
            ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
        }
    }

    LSTATUS setText(const std::string& text) {
        const std::wstring w = widen(text);
        // The size is in bytes and includes the terminating zero: "probe" has 5 letters, so (5 +
        // 1) * 2 = 12.
        return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, kValue, REG_SZ, w.c_str(),
                                 static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    }
    LSTATUS setNumber(DWORD number) {
        return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, kValue, REG_DWORD, &number, sizeof number);
    }
    LSTATUS removeValue() { return ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, kValue); }
    // Only a key this test made is removed.
    bool removeKeyIfOurs() { return !keyExisted_ && ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey) == ERROR_SUCCESS; }

private:
    bool keyExisted_ = false;
    bool hadValue_ = false;
    DWORD oldType_ = REG_SZ;
    std::vector<BYTE> old_;
};

TEST(WindowsMachine, MachineIdComesFromTheRegistryAndItsAbsenceIsEmpty) {
    MachineIdValue value;
    // A trial write finds out whether the account may change this key. Only a denial skips the
    // test; another error fails it.
    const LSTATUS writable = value.setText("probe");
    if (writable == ERROR_ACCESS_DENIED) {
        GTEST_SKIP() << "the machine's registry is not writable for this user";
    }
    ASSERT_EQ(writable, ERROR_SUCCESS);
    auto native = Platform::createNative();
    MachineIdentity& machine = native->machine();

    // Braces, text beyond ASCII and an empty string must come back unchanged. The empty one reads
    // the same as a missing value, further down.
    for (const std::string id : {"{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", "机器-ÿ-id", ""}) {
        ASSERT_EQ(value.setText(id), ERROR_SUCCESS);
        EXPECT_EQ(machine.machineId(), id);
    }
    // A value of another type is device information that cannot be read.
    ASSERT_EQ(value.setNumber(7), ERROR_SUCCESS);
    EXPECT_THROW(machine.machineId(), PlatformError);

    ASSERT_EQ(value.removeValue(), ERROR_SUCCESS);
    EXPECT_EQ(machine.machineId(), "");
    // Goes one step further back, from a missing value to a missing key, where the key wasn't
    // there before the test.
    if (value.removeKeyIfOurs()) {
        EXPECT_EQ(machine.machineId(), "");
    }
}

TEST(WindowsMachine, OsVersionNamesWindowsAndItsNumbers) {
    auto native = Platform::createNative();
    const std::string os = native->machine().osVersion();
    unsigned major = 0, minor = 0, build = 0;
    // sscanf returns how many numbers it stored, so 3 means that the word and all three parts
    // matched: "Windows 10.0.19045" gives 10, 0 and 19045. Text after them is not looked at.
    EXPECT_EQ(sscanf(os.c_str(), "Windows %u.%u.%u", &major, &minor, &build), 3) << os;
    EXPECT_GE(major, 6u) << os;
}

TEST(WindowsExecutable, VersionResourceNamesTheProduct) {
    auto native = Platform::createNative();
    const auto version = native->executable().version();
    // The version is that of the running test executable, so its resource must carry the same
    // strings as the QV_TEST_ macros. Without a resource the ASSERT stops before the optional is
    // read.
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->product, QV_TEST_PRODUCT);
    EXPECT_EQ(version->company, QV_TEST_COMPANY);
    EXPECT_EQ(version->appId, QV_TEST_APP_ID);
}

// A child of our own whose process handle we keep: the process object then
// outlives the process, which must still count as ended.
TEST(WindowsProbe, EndedProcessIsNotRunningWhileItsHandleIsHeld) {
    TempDir dir;
    const std::string report = dir.file("child.txt");
    // Set before the child starts, because it inherits this environment: CreateProcessW is given
    // no block of its own.
    ScopedEnv child(test::kChildVariable, report);
    std::wstring exe(MAX_PATH, L'\0');
    // The buffer starts at full length and is cut to the number of characters written.
    exe.resize(::GetModuleFileNameW(nullptr, exe.data(), MAX_PATH));
    // The quotes keep a path with blanks together as one argument. A string of its own is needed
    // because CreateProcessW may write into the command line.
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &started));
    UniqueHandle process(started.hProcess);
    ::CloseHandle(started.hThread);
    const auto pid = static_cast<int64_t>(started.dwProcessId);

    auto native = Platform::createNative();
    // The child's report shows that it is up, so the check below doesn't depend on how fast it
    // starts.
    ASSERT_TRUE(test::waitFor([&] { return test::readChildReport(report).has_value(); }));
    EXPECT_TRUE(native->processes().isRunning(pid));

    test::writeFile(report + ".stop", "");
    ASSERT_EQ(::WaitForSingleObject(process.get(), 20000), WAIT_OBJECT_0);
    // The handle still held keeps the process object alive, so opening the process by its id can
    // still succeed. The answer has to come from whether it has ended, not from whether it can be
    // opened.
    EXPECT_FALSE(native->processes().isRunning(pid));
    // Lets go of the test's handle, so the same question is asked once more without the test
    // keeping the ended process's object alive.
    process.reset();
    EXPECT_FALSE(native->processes().isRunning(pid));
}

}  // namespace
}  // namespace qv::platform
