// The behaviour every native platform implementation shares. This file is
// compiled into the Linux tests and into the cross-built Windows tests, so
// the two implementations are held to one table.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "contract_support.h"
#include "platform/platform.h"
#include "platform/platform_error.h"

namespace qv::platform {
namespace {

using test::fsPath;
using test::joinPath;
using test::ScopedEnv;
using test::TempDir;

bool isDirectory(const std::string& path) { return std::filesystem::is_directory(fsPath(path)); }

TEST(PlatformContract, HomeOverrideMovesEveryFolderUnderOneRootAndCreatesIt) {
    TempDir dir;
    // Missing parents, a space and text outside ASCII: the root must reach the
    // system's calls as the same name.
    const std::string root = joinPath(joinPath(dir.path(), "not yet"), "Qv 主目录 é");
    ScopedEnv home("QUORVANE_HOME", root);
    auto native = Platform::createNative();
    PlatformPaths& paths = native->paths();

    struct Case {
        const char* folder;
        std::string (PlatformPaths::*get)();
    };
    for (const Case c :
         {Case{"support", &PlatformPaths::supportDirectory}, Case{"cache", &PlatformPaths::cacheDirectory},
          Case{"documents", &PlatformPaths::documentsDirectory}, Case{"tmp", &PlatformPaths::temporaryDirectory}}) {
        SCOPED_TRACE(c.folder);
        const std::string first = (paths.*c.get)();
        EXPECT_EQ(first, joinPath(root, c.folder));
        EXPECT_TRUE(isDirectory(first));
        // Asking again finds the folder that exists now.
        EXPECT_EQ((paths.*c.get)(), first);
    }
}

TEST(PlatformContract, HomeOverrideThatIsAFileIsAnError) {
    TempDir dir;
    const std::string root = dir.file("a file");
    test::writeFile(root, "x");
    ScopedEnv home("QUORVANE_HOME", root);
    auto native = Platform::createNative();
    EXPECT_THROW(native->paths().supportDirectory(), PlatformError);
    EXPECT_THROW(native->paths().temporaryDirectory(), PlatformError);
}

struct Entry {
    std::string name;
    std::string value;
};

std::vector<Entry> storeCases() {
    return {
        {"pendrak_secure_token_2", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2ln"},
        {"empty value", ""},
        {"bytes", std::string("a\0b\n\r\x01\xff end", 12)},
        {"名前 ✓", "值 — 中文 ✓"},
        {"long", std::string(100000, 'x') + "end"},
    };
}

TEST(PlatformContract, StoreKeepsEntriesForTheNextInstance) {
    TempDir dir;
    const std::string file = dir.file("secrets.dat");
    auto store = test::makeFileStore(file);
    EXPECT_EQ(store->read("missing"), std::nullopt);
    // Removing what is not there is no failure.
    EXPECT_NO_THROW(store->remove("missing"));

    for (const Entry& e : storeCases()) {
        store->write(e.name, e.value);
    }
    // Another instance (a new store on the same file) reads them all back.
    auto next = test::makeFileStore(file);
    for (const Entry& e : storeCases()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(next->read(e.name), std::optional<std::string>(e.value));
    }
    // An empty value is a value, not a missing entry.
    EXPECT_TRUE(next->read("empty value").has_value());

    next->write("bytes", "replaced");
    next->remove("long");
    EXPECT_EQ(store->read("bytes"), std::optional<std::string>("replaced"));
    EXPECT_EQ(store->read("long"), std::nullopt);
    EXPECT_EQ(store->read("名前 ✓"), std::optional<std::string>("值 — 中文 ✓"));
}

TEST(PlatformContract, StoresWritingAtOnceLoseNoEntry) {
    TempDir dir;
    const std::string file = dir.file("secrets.dat");
    constexpr int kPerWriter = 25;
    std::atomic<int> failures{0};
    auto writer = [&](const std::string& who) {
        // Each writer is its own instance with its own handles and locks.
        auto store = test::makeFileStore(file);
        for (int i = 0; i < kPerWriter; ++i) {
            try {
                store->write(who + std::to_string(i), who + " value " + std::to_string(i));
                if (i % 5 == 4) {
                    store->remove(who + std::to_string(i - 1));
                }
            } catch (const PlatformError&) {
                ++failures;
            }
        }
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);

    auto check = test::makeFileStore(file);
    for (const std::string who : {"a", "b"}) {
        for (int i = 0; i < kPerWriter; ++i) {
            const std::string name = who + std::to_string(i);
            const bool removed = i % 5 == 3;
            EXPECT_EQ(check->read(name),
                      removed ? std::nullopt : std::optional<std::string>(who + " value " + std::to_string(i)))
                << name;
        }
    }
}

TEST(PlatformContract, ProbeSeesItselfAndNoInvalidId) {
    auto native = Platform::createNative();
    ProcessProbe& probe = native->processes();
    EXPECT_GT(probe.currentPid(), 0);
    EXPECT_TRUE(probe.isRunning(probe.currentPid()));
    for (const int64_t pid : {int64_t{0}, int64_t{-1}, int64_t{-4242}, int64_t{1} << 40, INT64_MAX}) {
        EXPECT_FALSE(probe.isRunning(pid)) << pid;
    }
}

TEST(PlatformContract, LaunchedInstanceRunsDetachedWithoutArgumentsUntilItEnds) {
    TempDir dir;
    const std::string report = dir.file("child.txt");
    auto native = Platform::createNative();
    int64_t pid = 0;
    {
        // Only the child sees the variable; the test process goes on as before.
        ScopedEnv child(test::kChildVariable, report);
        pid = native->launcher().launchInstance();
    }
    ASSERT_GT(pid, 0);
    ASSERT_NE(pid, native->processes().currentPid());

    std::optional<test::ChildReport> started;
    ASSERT_TRUE(test::waitFor([&] { return (started = test::readChildReport(report)).has_value(); }))
        << "the launched instance never reported";
    EXPECT_EQ(started->pid, pid);
    EXPECT_EQ(started->arguments, 1) << "the instance takes no arguments";
#ifndef _WIN32
    // Another session than ours: no terminal of ours, none of our signals.
    EXPECT_NE(started->session, static_cast<int64_t>(::getsid(0)));
#endif
    EXPECT_TRUE(native->processes().isRunning(pid));

    test::writeFile(report + ".stop", "");
    EXPECT_TRUE(test::waitFor([&] { return !native->processes().isRunning(pid); }))
        << "an instance that ended is still seen running";
}

bool cleanText(const std::string& text) {
    return text.find('\0') == std::string::npos &&
           (text.empty() || !std::isspace(static_cast<unsigned char>(text.back())));
}

TEST(PlatformContract, MachineAnswersCleanTexts) {
    auto native = Platform::createNative();
    MachineIdentity& machine = native->machine();
    // A length that counts the terminator, or a buffer never cut to size,
    // shows as a trailing NUL.
    for (const std::string& name : {machine.computerName(), machine.hostName(), machine.osVersion()}) {
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(cleanText(name)) << name;
    }
    std::string id;
    ASSERT_NO_THROW(id = machine.machineId());
    EXPECT_TRUE(cleanText(id)) << id;
}

TEST(PlatformContract, ExecutableIsTheRunningTestWithTheBuildsVersion) {
    auto native = Platform::createNative();
    const std::string path = native->executable().executablePath();
    EXPECT_TRUE(fsPath(path).is_absolute()) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(fsPath(path))) << path;
    EXPECT_EQ(test::utf8(fsPath(path).stem()), QV_TEST_EXECUTABLE);

    const auto version = native->executable().version();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->version, QV_VERSION);
    EXPECT_EQ(version->build, QV_BUILD_NUMBER);
    EXPECT_FALSE(version->product.empty());
}

}  // namespace
}  // namespace qv::platform
