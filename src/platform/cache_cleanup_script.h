#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::platform {

// The Windows form of the cache clean-up that runs after the client has
// ended: a PowerShell script written to the temporary folder and started
// hidden. Its text is fixed; the paths and the process id reach it only as
// named parameters, so no value is ever read as script.

// The script file: the UTF-8 byte-order mark (PowerShell 5 reads a file
// without it in the system's code page, which would garble the Chinese
// texts of its message boxes), then the text.
std::string windowsCleanupScriptBytes();
std::string windowsCleanupScriptText();

// The variables of the process environment, by name.
using EnvironmentVariables = std::map<std::string, std::string>;

class CacheDirectoryUnknown : public std::runtime_error {
public:
    CacheDirectoryUnknown() : std::runtime_error("Unable to locate the Windows local application data directory.") {}
};

// LOCALAPPDATA, else USERPROFILE\AppData\Local, then com.quorvane\Quorvane;
// throws CacheDirectoryUnknown without either (an empty value counts as
// none).
std::string windowsCacheDirectory(const EnvironmentVariables& environment);
// %SystemRoot% (C:\Windows without it)\System32\WindowsPowerShell\v1.0\powershell.exe.
std::string windowsPowerShellPath(const EnvironmentVariables& environment);

// The script and its ready signal in the temporary folder, named after the
// client's process id and one random number, differing only in extension.
struct WindowsCleanupFiles {
    std::string script;
    std::string ready;
};
WindowsCleanupFiles windowsCleanupFiles(const std::string& temporaryFolder, std::int64_t processId,
                                        std::uint32_t random);

// The command line of powershell.exe, one value per element.
std::vector<std::string> windowsCleanupArguments(const std::string& scriptPath, std::int64_t processId,
                                                 const std::string& cacheDirectory, const std::string& executablePath,
                                                 const std::string& readyPath);

// Win32 errors of a file still held open (sharing and lock violations, a
// folder left non-empty by them): the clean-up needs the restart.
bool isHeldFileError(int win32Error);

}  // namespace qv::platform
