/*
 * Prepares a clean-up that a second process carries out once the client is gone: it supplies the
 * PowerShell script, the folder to delete, the file names and the command line. The started script
 * writes the ready file, waits for the given process id to end, then tries to delete the folder up
 * to 60 times, 250 ms apart, about 15 seconds of pauses. Errors are silenced, so success is judged
 * by whether the folder still exists. Only after a successful deletion is the program started
 * again.
 */
#include "platform/cache_cleanup_script.h"

namespace qv::platform {
namespace {

// Errors are silenced for the whole run: a step that fails must not stop
// the ones after it (the restart, the message, removing the script itself).
constexpr const char* kCleanupScript = R"ps1(param(
    [Parameter(Mandatory = $true)][int]$AppProcessId,
    [Parameter(Mandatory = $true)][string]$CacheDirectory,
    [Parameter(Mandatory = $true)][string]$ExecutablePath,
    [Parameter(Mandatory = $true)][string]$ReadySignalPath
)

$ErrorActionPreference = 'SilentlyContinue'

function Show-CleanupError([string]$Message) {
    Add-Type -AssemblyName System.Windows.Forms
    [System.Windows.Forms.MessageBox]::Show($Message, '缓存清理失败') | Out-Null
}

Set-Content -LiteralPath $ReadySignalPath -Value 'ready' -Encoding Ascii -NoNewline

$app = Get-Process -Id $AppProcessId
if ($app) {
    $app.WaitForExit()
}

$deleted = $false
for ($attempt = 0; $attempt -lt 60; $attempt++) {
    if (Test-Path -LiteralPath $CacheDirectory) {
        Remove-Item -LiteralPath $CacheDirectory -Recurse -Force
    }
    if (-not (Test-Path -LiteralPath $CacheDirectory)) {
        $deleted = $true
        break
    }
    Start-Sleep -Milliseconds 250
}

if ($deleted) {
    try {
        Start-Process -FilePath $ExecutablePath -WorkingDirectory (Split-Path -Parent $ExecutablePath) -ErrorAction Stop
    } catch {
        Show-CleanupError '缓存已清理，但无法自动重启应用。请手动启动Quorvane。'
    }
} else {
    Show-CleanupError '缓存目录仍被其他程序占用，未能彻底删除。请关闭占用文件的程序后重试。'
}

Remove-Item -LiteralPath $PSCommandPath -Force
)ps1";

// A missing variable and one set to nothing both come back as an empty string, so callers test
// only for empty. Names are compared case-sensitively by the map.
std::string variable(const EnvironmentVariables& environment, const char* name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
}

// Adds a backslash only where base lacks a trailing separator of either kind: "C:\Temp" and
// "C:\Temp\" both give "C:\Temp\a" for part "a". An empty base gives part alone, without a leading
// separator.
std::string joinWindowsPath(std::string base, const std::string& part) {
    if (!base.empty() && base.back() != '\\' && base.back() != '/') {
        base += '\\';
    }
    return base + part;
}

}  // namespace

std::string windowsCleanupScriptText() { return kCleanupScript; }

std::string windowsCleanupScriptBytes() { return std::string("\xEF\xBB\xBF") + kCleanupScript; }

std::string windowsCacheDirectory(const EnvironmentVariables& environment) {
    std::string base = variable(environment, "LOCALAPPDATA");
    if (base.empty()) {
        const std::string profile = variable(environment, "USERPROFILE");
        if (profile.empty()) {
            throw CacheDirectoryUnknown();
        }
        // A profile of C:\Users\a gives C:\Users\a\AppData\Local here, and the two program folders
        // are appended below.
        base = joinWindowsPath(joinWindowsPath(profile, "AppData"), "Local");
    }
    return joinWindowsPath(joinWindowsPath(base, "com.quorvane"), "Quorvane");
}

std::string windowsPowerShellPath(const EnvironmentVariables& environment) {
    std::string root = variable(environment, "SystemRoot");
    if (root.empty()) {
        root = "C:\\Windows";
    }
    return joinWindowsPath(root, "System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

WindowsCleanupFiles windowsCleanupFiles(const std::string& temporaryFolder, std::int64_t processId,
                                        std::uint32_t random) {
    // Process 4120 and random 77 in C:\Temp give C:\Temp\quorvane-cache-cleanup-4120-77 as the
    // stem.
    const std::string stem = joinWindowsPath(
        temporaryFolder, "quorvane-cache-cleanup-" + std::to_string(processId) + "-" + std::to_string(random));
    return {stem + ".ps1", stem + ".ready"};
}

std::vector<std::string> windowsCleanupArguments(const std::string& scriptPath, std::int64_t processId,
                                                 const std::string& cacheDirectory, const std::string& executablePath,
                                                 const std::string& readyPath) {
    // PowerShell's own switches must stand before -File, because everything after the script path
    // is handed to the script. The names there must match its param block, where all four are
    // mandatory.
    return {"-NoProfile",      "-NonInteractive", "-ExecutionPolicy", "Bypass",        "-WindowStyle",
            "Hidden",          "-File",           scriptPath,         "-AppProcessId", std::to_string(processId),
            "-CacheDirectory", cacheDirectory,    "-ExecutablePath",  executablePath,  "-ReadySignalPath",
            readyPath};
}

bool isHeldFileError(int win32Error) {
    // ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_DIR_NOT_EMPTY.
    return win32Error == 32 || win32Error == 33 || win32Error == 145;
}

}  // namespace qv::platform
