/*
 * Shared support for the logging tests: DebugCapture diverts the debug console into a list,
 * RecordingSink keeps log records, and SdkFixture gives a test a temporary home, an initialised
 * SDK and reset preferences. The fixture sets this up before a test and takes it down afterwards,
 * since the SDK, the preferences and the instance scope are shared by the process.
 */
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/log_record.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "support/test_support.h"

#include "support/qstring_printer.h"

namespace qv::test {

// Collects what is printed on the debug console.
class DebugCapture {
public:
    // The installed function holds a pointer to this object, so the capture has to stay where it
    // is. Nested captures have to end in reverse order, because each one puts back the function it
    // found.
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

// A sink that keeps what it is given.
class RecordingSink final : public LogSink {
public:
    explicit RecordingSink(QString name = QStringLiteral("recording")) : name_(std::move(name)) {}
    QString name() const override { return name_; }
    void write(const LogRecord& record) override { records.append(record); }
    QList<LogRecord> records;

private:
    QString name_;
};

// A temporary home, an initialised SDK and fresh preferences of this process.
class SdkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        PreferencesBackend::instance().resetForTests();
        ChatSdk::initialize(SdkConfiguration{});
    }
    void TearDown() override {
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    // A file that cannot be opened reads as empty text.
    QString readFile(const QString& path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(f.readAll());
    }

    TempHome home;
    DebugCapture debug;
};

}  // namespace qv::test
