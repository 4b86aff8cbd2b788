#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>
#include <cstdio>

#include "support/test_support.h"

namespace qv::test {

// The local server's port for this test process. Each app test runs its
// own server, so that the tests run side by side (ctest starts each case in
// a process of its own), and tells its clients where through
// QUORVANE_SERVER. Chosen once: a server restarted within a test comes
// back where its clients look for it. Below the kernel's range for
// outgoing connections, with the next port (the real-time side) free too.
inline quint16 testServerPort() {
    static const quint16 port = [] {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto candidate = quint16(20000 + 2 * QRandomGenerator::global()->bounded(6000));
            QTcpServer http;
            QTcpServer realtime;
            if (http.listen(QHostAddress::LocalHost, candidate) &&
                realtime.listen(QHostAddress::LocalHost, quint16(candidate + 1))) {
                return candidate;
            }
        }
        return quint16(0);
    }();
    return port;
}

// The real client, started offscreen on a temporary home and driven through
// its --ui-probe line protocol.
class Client {
public:
    explicit Client(const QString& home)
        : Client(home, QStringLiteral(QV_APP_BINARY), {QStringLiteral("--ui-probe")}) {}
    // Another program that speaks the probe's protocol on the same terms.
    Client(const QString& home, const QString& program, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVANE_HOME"), home);
        env.insert(QStringLiteral("QUORVANE_SERVER"), QStringLiteral("127.0.0.1:%1").arg(testServerPort()));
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
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(program, arguments);
        started = process.waitForStarted(10000);
    }
    ~Client() {
        // A failed test keeps what its client said: the only trace of a
        // failure that a run alone does not show again (QV_KEEP_CONSOLE
        // shows it for a passing run too).
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QV_KEEP_CONSOLE")) {
            console += QString::fromUtf8(process.readAllStandardError());
            std::fprintf(stderr, "the client's console (pid %lld) ends:\n%s\n", process.processId(),
                         console.right(16000).toUtf8().constData());
        }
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
        return test::waitUntil([&] { return ask(QStringLiteral("find ") + objectName) == u"found"; }, limitMs);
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
        const bool clean =
            process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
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

// Types into a field as a user does: a click on it (which gives it the
// focus), whatever it held selected and deleted (unless appending), then
// the text: Latin runs from the keyboard, the rest (Chinese, emoji) as the
// input method's commits; a blank at either end of a run as its own key.
// True when every step was taken.
inline bool enterText(Client& c, const QString& field, const QString& text, bool appending = false) {
    bool ok = true;
    const auto expect = [&](const QString& command, const char* answer) {
        const QString got = c.ask(command);
        EXPECT_EQ(got, QLatin1String(answer)) << command.toStdString();
        ok = ok && got == QLatin1String(answer);
    };
    expect(QStringLiteral("click ") + field, "clicked");
    if (!appending) {
        expect(QStringLiteral("key %1 Ctrl+A").arg(field), "pressed");
        expect(QStringLiteral("key %1 Backspace").arg(field), "pressed");
    }
    const auto space = [&] { expect(QStringLiteral("key %1 Space").arg(field), "pressed"); };
    for (qsizetype i = 0; i < text.size();) {
        const auto isLatin = [&](qsizetype at) { return text[at].unicode() >= 0x20 && text[at].unicode() < 0x7f; };
        const bool latin = isLatin(i);
        qsizetype j = i;
        while (j < text.size() && isLatin(j) == latin) ++j;
        if (latin) {
            // The probe's line loses a blank at either end of its text.
            qsizetype from = i;
            qsizetype to = j;
            for (; from < to && text[from] == u' '; ++from) space();
            qsizetype trailing = 0;
            for (; to > from && text[to - 1] == u' '; --to) ++trailing;
            if (to > from) expect(QStringLiteral("type %1 %2").arg(field, text.mid(from, to - from)), "typed");
            for (; trailing > 0; --trailing) space();
        } else {
            expect(QStringLiteral("commit %1 %2").arg(field, text.mid(i, j - i)), "committed");
        }
        i = j;
    }
    return ok;
}

inline QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The web addresses the client on that home opened, oldest first.
inline QStringList openedUrls(const QString& home) {
    return readFile(home + QStringLiteral("/opened-urls.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace qv::test
