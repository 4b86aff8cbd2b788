/*
 * Checks the clean-up script and its helper functions purely by comparing text, so no PowerShell
 * is started. The first test sends the script's bytes through a real file, strips the mark and
 * then finds known fragments by offset; comparing the offsets is what proves the order of the
 * steps. The second test feeds small environment maps and made-up process numbers to the functions
 * that choose folders, file names, arguments and error codes, and compares the exact results.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/cache_cleanup_script.h"

namespace qv::platform {
namespace {

// The offset of a fragment in the script, failing when it is missing.
size_t scriptOffset(const std::string& script, const std::string& fragment) {
    const size_t at = script.find(fragment);
    // This can't be an ASSERT, since gtest's fatal checks need a function returning void. A
    // missing fragment therefore comes back as npos, the largest size_t, and an order check with
    // it on the left fails too.
    EXPECT_NE(at, std::string::npos) << fragment;
    return at;
}

// The file as it is written to disk and read back: the byte-order mark, then
// a script whose steps come in the order the clean-up depends on.
TEST(WindowsCleanupScriptTest, TheFileIsTheMarkThenTheFixedTextInItsOrder) {
    const std::string bytes = windowsCleanupScriptBytes();
    const std::string path = testing::TempDir() + "quorvane-cleanup-format.ps1";
    {
        // Binary mode on both streams keeps Windows from translating line ends, and the inner
        // block closes the file so that all bytes are written before it is read.
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Windows refuses to delete a file that is still open, so the stream is closed before the
    // removal.
    in.close();
    std::remove(path.c_str());
    // The two fatal checks guard the substr calls below, because substr(3) throws on a string
    // shorter than 3.
    ASSERT_EQ(read, bytes);
    ASSERT_GT(read.size(), 3u);
    EXPECT_EQ(read.substr(0, 3), "\xEF\xBB\xBF");
    const std::string script = read.substr(3);
    EXPECT_EQ(script, windowsCleanupScriptText());
    EXPECT_EQ(script.find("\xEF\xBB\xBF"), std::string::npos) << "one mark, at the start";

    // Only the four named parameters, each mandatory; the values are never
    // part of the text.
    EXPECT_EQ(script.rfind("param(", 0), 0u);
    // The attribute and the typed name are searched as one string, so even a blank or line break
    // put between them in the script fails here.
    for (const char* parameter :
         {"[int]$AppProcessId", "[string]$CacheDirectory", "[string]$ExecutablePath", "[string]$ReadySignalPath"}) {
        EXPECT_NE(script.find(std::string("[Parameter(Mandatory = $true)]") + parameter), std::string::npos)
            << parameter;
    }
    // Paths are taken literally: a folder named with brackets or "$()" is not
    // a pattern nor an expression.
    EXPECT_EQ(script.find(" -Path "), std::string::npos);
    EXPECT_EQ(script.find("Invoke-Expression"), std::string::npos);

    // Each offset is that of the first occurrence. The limit of 60 and the pause of 250 are part
    // of the fragments, so changing either in the script means changing it here.
    const size_t silenced = scriptOffset(script, "$ErrorActionPreference = 'SilentlyContinue'");
    const size_t ready =
        scriptOffset(script, "Set-Content -LiteralPath $ReadySignalPath -Value 'ready' -Encoding Ascii");
    const size_t wait = scriptOffset(script, "$app.WaitForExit()");
    const size_t attempts = scriptOffset(script, "$attempt -lt 60");
    const size_t remove = scriptOffset(script, "Remove-Item -LiteralPath $CacheDirectory -Recurse -Force");
    const size_t pause = scriptOffset(script, "Start-Sleep -Milliseconds 250");
    const size_t restart = scriptOffset(
        script, "Start-Process -FilePath $ExecutablePath -WorkingDirectory (Split-Path -Parent $ExecutablePath)");
    const size_t selfDelete = scriptOffset(script, "Remove-Item -LiteralPath $PSCommandPath -Force");
    EXPECT_LT(silenced, ready);
    EXPECT_LT(ready, wait) << "the client waits for the signal before it exits";
    EXPECT_LT(wait, attempts) << "nothing is deleted while the client runs";
    EXPECT_LT(attempts, remove);
    EXPECT_LT(remove, pause);
    EXPECT_LT(pause, restart);
    EXPECT_LT(restart, selfDelete);
    // Offset plus length, with the closing newline, must equal the script's size: nothing may
    // follow the self-deletion, and the fragment can't occur earlier either.
    EXPECT_EQ(selfDelete + std::string("Remove-Item -LiteralPath $PSCommandPath -Force\n").size(), script.size());

    EXPECT_NE(script.find("[System.Windows.Forms.MessageBox]::Show($Message, '缓存清理失败')"), std::string::npos);
    EXPECT_NE(script.find("Show-CleanupError '缓存已清理，但无法自动重启应用。请手动启动Quorvane。'"),
              std::string::npos);
    EXPECT_NE(script.find("Show-CleanupError '缓存目录仍被其他程序占用，未能彻底删除。请关闭占用文件的程序后重试。'"),
              std::string::npos);
}

TEST(WindowsCleanupScriptTest, FoldersNamesAndTheCommandLine) {
    struct Case {
        EnvironmentVariables environment;
        const char* cacheDirectory;  // nullptr: no folder can be named
        const char* powerShell;
    };
    // The first row has LOCALAPPDATA win over USERPROFILE. In the second an empty LOCALAPPDATA
    // counts as unset, so the folder is built from the profile, and without SystemRoot the shell
    // is looked for under C:\Windows. The third leaves nothing to build a folder from, yet the
    // shell's path is still found.
    const Case cases[] = {
        {{{"LOCALAPPDATA", "C:\\Users\\li\\AppData\\Local"}, {"USERPROFILE", "D:\\other"}, {"SystemRoot", "D:\\Win"}},
         "C:\\Users\\li\\AppData\\Local\\com.quorvane\\Quorvane",
         "D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {{{"LOCALAPPDATA", ""}, {"USERPROFILE", "C:\\Users\\王 五"}},
         "C:\\Users\\王 五\\AppData\\Local\\com.quorvane\\Quorvane",
         "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {{{"USERPROFILE", ""}, {"SystemRoot", ""}},
         nullptr,
         "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
    };
    for (const Case& c : cases) {
        if (c.cacheDirectory) {
            EXPECT_EQ(windowsCacheDirectory(c.environment), c.cacheDirectory);
        } else {
            EXPECT_THROW(windowsCacheDirectory(c.environment), CacheDirectoryUnknown);
        }
        EXPECT_EQ(windowsPowerShellPath(c.environment), c.powerShell);
    }

    // The folder's trailing backslash isn't doubled, and both files share one stem, so 4242 and
    // 2147483646 give a pair differing only in the extension. The call with "C:\\Temp" shows that
    // a missing backslash is added and that 0 is written out.
    const WindowsCleanupFiles files = windowsCleanupFiles("C:\\Temp\\", 4242, 2147483646u);
    EXPECT_EQ(files.script, "C:\\Temp\\quorvane-cache-cleanup-4242-2147483646.ps1");
    EXPECT_EQ(files.ready, "C:\\Temp\\quorvane-cache-cleanup-4242-2147483646.ready");
    EXPECT_EQ(windowsCleanupFiles("C:\\Temp", 7, 0).script, "C:\\Temp\\quorvane-cache-cleanup-7-0.ps1");

    // A value with blanks, quotes and "$()" stays one argument, untouched.
    const std::string odd = "C:\\Users\\a b\\\"q\"\\$(calc)";
    // PowerShell hands everything after -File to the script, so its own switches have to come
    // first and the script's named parameters last.
    EXPECT_EQ(
        windowsCleanupArguments(files.script, 4242, odd, "C:\\Program Files\\Quorvane\\quorvane.exe", files.ready),
        (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                  "Hidden", "-File", files.script, "-AppProcessId", "4242", "-CacheDirectory", odd,
                                  "-ExecutablePath", "C:\\Program Files\\Quorvane\\quorvane.exe", "-ReadySignalPath",
                                  files.ready}));

    // The codes are matched one by one and not as a range: 145 counts as held while its neighbour
    // 144 does not.
    for (int code : {32, 33, 145}) EXPECT_TRUE(isHeldFileError(code)) << code;
    for (int code : {0, 2, 5, 3, 144}) EXPECT_FALSE(isHeldFileError(code)) << code;
}

}  // namespace
}  // namespace qv::platform
