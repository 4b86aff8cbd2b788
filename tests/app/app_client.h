#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "support/test_support.h"

namespace qv::test {

// The real client, started offscreen on a temporary home and driven through
// its --ui-probe line protocol.
class Client {
public:
    explicit Client(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVANE_HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("QUORVANE_SECRET_BACKEND"), QStringLiteral("file"));
        // Links the user opens are written down here instead of opening a
        // browser (openedUrls).
        env.insert(QStringLiteral("QUORVANE_OPENED_URLS"), home + QStringLiteral("/opened-urls.txt"));
        // Under the sanitizers: full stacks, so that the suppressions of Qt's
        // own leaks match (tests/lsan.supp).
        if (env.contains(QStringLiteral("ASAN_OPTIONS"))) {
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":fast_unwind_on_malloc=0"));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(QV_APP_BINARY), {QStringLiteral("--ui-probe")});
        started = process.waitForStarted(10000);
    }
    ~Client() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString ask(const QString& command) {
        process.write(command.toUtf8() + '\n');
        QString answer;
        test::waitUntil(
            [&] {
                if (!process.canReadLine()) {
                    process.waitForReadyRead(20);
                    return false;
                }
                answer = QString::fromUtf8(process.readLine()).trimmed();
                return true;
            },
            10000);
        return answer;
    }
    // Polls until the item is visible (answers whether it came).
    bool waitFor(const QString& objectName, int limitMs = 15000) {
        return test::waitUntil(
            [&] { return ask(QStringLiteral("find ") + objectName) == u"found"; }, limitMs);
    }
    // Polls a command until it answers the expected text.
    bool waitForAnswer(const QString& command, const QString& expected, int limitMs = 10000) {
        return test::waitUntil([&] { return ask(command) == expected; }, limitMs);
    }
    // The value of a "prop" or "row" question; the whole answer when it is
    // not a value (an error or "missing").
    QString value(const QString& command) {
        const QString a = ask(command);
        return a.startsWith(QStringLiteral("value ")) ? a.mid(6) : a == u"value" ? QString() : a;
    }
    bool quit() {
        ask(QStringLiteral("quit"));
        const bool clean = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
                           process.exitCode() == 0;
        if (!clean) {
            // What the client said last is the only trace of why it did not
            // end cleanly.
            console += QString::fromUtf8(process.readAllStandardError());
            std::fprintf(stderr, "client did not quit cleanly (%s, exit code %d); its console ends:\n%s\n",
                         process.state() == QProcess::Running          ? "still running"
                         : process.exitStatus() == QProcess::CrashExit ? "crashed"
                                                                       : "exited",
                         process.exitCode(), console.right(6000).toUtf8().constData());
        }
        return clean;
    }
    qint64 pid() const { return process.processId(); }
    // Waits for a line of the client's console (its standard error) that
    // contains the fragment; what was read stays for later questions.
    bool logSays(const QString& fragment, int limitMs = 15000) {
        return test::waitUntil(
            [&] {
                process.waitForReadyRead(20);
                console += QString::fromUtf8(process.readAllStandardError());
                return console.contains(fragment);
            },
            limitMs);
    }

    QProcess process;
    bool started = false;
    QString console;  // the standard error read so far (logSays)
};

inline QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The web addresses the client on that home opened, oldest first.
inline QStringList openedUrls(const QString& home) {
    return readFile(home + QStringLiteral("/opened-urls.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace qv::test
