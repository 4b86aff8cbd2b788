/*
 * Gives the boot tests a recording shell and a fixture that sets up and clears process-wide state.
 * SetUp() and TearDown() work as a pair around singletons, so that one test does not see the
 * preferences or error handlers of another. A derived fixture calls this SetUp() before its own
 * set-up and this TearDown() after its own cleaning. The manual clock is installed for the whole
 * life of the fixture, so code that sleeps on it waits until a test advances it.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/boot/shell_host.h"
#include "core/logging/console_log_buffer.h"
#include "core/logging/error_hooks.h"
#include "core/logging/first_frame_hold.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "support/test_support.h"

#include "support/qstring_printer.h"

namespace qv::test {

// Collects debug console lines for as long as it lives and then puts the earlier print function
// back. The installed lambda holds this, so the object must not be copied or moved.
class DebugCapture {
public:
    DebugCapture() {
        previous_ = setDebugConsolePrint([this](const QString& line) { lines.append(line); });
    }
    ~DebugCapture() { setDebugConsolePrint(previous_); }
    bool contains(const QString& text) const {
        for (const QString& l : lines) {
            if (l.contains(text)) {
                return true;
            }
        }
        return false;
    }
    QStringList lines;

private:
    DebugPrintFn previous_;
};

// A shell that records what start-up asks of the UI.
class FakeShellHost final : public ShellHost, public FirstFrameBinding {
public:
    // The shell is its own frame binding, so holding and releasing the first frame land in the
    // same events list as the other calls and their order can be compared.
    FirstFrameBinding* frameBinding() override { return this; }
    void deferFirstFrame() override { events.append(QStringLiteral("defer")); }
    void allowFirstFrame() override { events.append(QStringLiteral("allow")); }
    void runAppRoot() override { events.append(QStringLiteral("appRoot")); }
    void runConsentApp(std::function<void()> onAccepted) override {
        events.append(QStringLiteral("consentApp"));
        // Kept, not called: the test plays the user by calling accept when it wants to, even
        // twice.
        accept = std::move(onAccepted);
    }
    // The attempt is recorded even when the answer is false, so a refused replacement can be told
    // from one that was not tried.
    bool replaceConsentWithLoginPage() override {
        events.append(QStringLiteral("replace"));
        return canReplace;
    }
    QCoro::Task<void> initializeWindow() override {
        events.append(QStringLiteral("window"));
        co_return;
    }

    QStringList events;
    std::function<void()> accept;
    bool canReplace = true;
};

// A temporary home, a manual clock, an initialised SDK, the preferences of
// this test's instance slot, and the process's error hooks put back.
class BootFixture : public ::testing::Test {
protected:
    void SetUp() override {
        PreferencesBackend::instance().resetForTests();
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesStore::scopeToProcess();
        ConsoleLogBuffer::instance().clear();
        // The setter hands back the handler it replaces, which TearDown() installs again.
        savedFramework_ = setFrameworkErrorHandler(nullptr);
        savedUncaught_ = setUncaughtErrorHandler(nullptr);
    }
    void TearDown() override {
        // A test may end with the first frame still held, and the hold is not a member of the
        // fixture, so it has to be let go here.
        releaseFirstFrame();
        setFrameworkErrorHandler(savedFramework_);
        setUncaughtErrorHandler(savedUncaught_);
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    // A file that cannot be opened reads the same as an empty one, so a log that was not written
    // simply has no lines.
    static QString readFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(f.readAll());
    }
    bool consoleHas(const QString& text) const {
        for (const ConsoleLogEntry& e : ConsoleLogBuffer::instance().entries()) {
            if (e.text.contains(text)) {
                return true;
            }
        }
        return false;
    }

    TempHome home;
    ManualClock clock;
    // Takes the address of clock and so must be declared after it: it is then built later and
    // destroyed earlier than the clock it points to.
    ScopedClock scopedClock{&clock};
    DebugCapture debug;

private:
    FrameworkErrorHandler savedFramework_;
    UncaughtErrorHandler savedUncaught_;
};

}  // namespace qv::test
