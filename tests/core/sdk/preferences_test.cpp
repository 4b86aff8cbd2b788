/*
 * Tests the preferences store from typed reads and writes down to the file, including damaged
 * files, a full disk and several clients sharing one home. The store works on a process-wide
 * backend whose file and key prefix come from InstanceScope, so a test scopes first, then loads,
 * then reads or writes. Where the content on disk matters, a second backend is opened on the same
 * scope, since it holds nothing in memory. The last test starts real processes, because slots are
 * shared out between processes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

#include <sys/resource.h>

#include "core/base/debug_console.h"
#include "core/base/disk_room.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "support/fake_preferences_recovery_log.h"
#include "support/test_support.h"

namespace qv {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    // The backend is one object for the whole process, so values and the open state from an
    // earlier test have to go first.
    void SetUp() override { PreferencesBackend::instance().resetForTests(); }
    void TearDown() override {
        // The backend lets go of its file before the instance slot that names the file is
        // released.
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    test::TempHome home;
};

TEST_F(PreferencesTest, TypedSlotsRoundTripAndKeepTheirType) {
    PreferencesStore::scopeToProcess();
    PreferencesStore::loadWithRecovery();
    PreferencesStore prefs = PreferencesStore::create();
    test::runTask(prefs.setString(QStringLiteral("s"), QStringLiteral("文本")));
    // The value is 2^53 + 1, so it would come back changed if the file round trip went through a
    // double.
    test::runTask(prefs.setInt(QStringLiteral("i"), 9007199254740993LL));
    test::runTask(prefs.setBool(QStringLiteral("b"), false));
    // An empty list is a stored value: it reads back as an empty list, whereas a missing key gives
    // no value.
    test::runTask(prefs.setStringList(QStringLiteral("l"), QStringList{}));

    EXPECT_EQ(test::runTask(prefsGetString(QStringLiteral("s"))), std::optional<QString>(QStringLiteral("文本")));
    EXPECT_EQ(test::runTask(prefsGetInt(QStringLiteral("i"))), std::optional<qint64>(9007199254740993LL));
    EXPECT_EQ(test::runTask(prefsGetBool(QStringLiteral("b"))), std::optional<bool>(false));
    EXPECT_EQ(test::runTask(prefsGetStringList(QStringLiteral("l"))), std::optional<QStringList>(QStringList{}));
    EXPECT_EQ(test::runTask(prefsGetString(QStringLiteral("missing"))), std::nullopt);

    // A key that holds another type throws instead of looking like a missing key, so a caller
    // can't mistake it for unset.
    EXPECT_THROW(test::runTask(prefsGetInt(QStringLiteral("s"))), PreferencesTypeError);
    EXPECT_THROW(test::runTask(prefsGetString(QStringLiteral("i"))), PreferencesTypeError);
    EXPECT_THROW(test::runTask(prefsGetBool(QStringLiteral("l"))), PreferencesTypeError);

    test::runTask(prefsRemove(QStringLiteral("b")));
    EXPECT_EQ(test::runTask(prefs.getKeys()),
              (QSet<QString>{QStringLiteral("s"), QStringLiteral("i"), QStringLiteral("l")}));

    // What was set is in the file: a fresh backend on the same scope reads it back.
    PreferencesBackend reread;
    reread.setScope(InstanceScope::instance().keyPrefix(), InstanceScope::instance().preferencesFile());
    EXPECT_EQ(reread.getInt(QStringLiteral("i")), std::optional<qint64>(9007199254740993LL));
    EXPECT_EQ(reread.getStringList(QStringLiteral("l")), std::optional<QStringList>(QStringList{}));
}

TEST_F(PreferencesTest, ScopeAfterOpeningIsRefused) {
    PreferencesStore::scopeToProcess();
    PreferencesStore::loadWithRecovery();
    // The scope picks the file and the prefix, so changing it under an open store would mix two
    // sets of values.
    EXPECT_THROW(PreferencesBackend::instance().setScope(QStringLiteral("x_"), QStringLiteral("/tmp/x")),
                 PreferencesStateError);
}

TEST_F(PreferencesTest, CorruptFileIsReportedSetAsideAndTheStoreOpensEmpty) {
    struct Case {
        const char* content;
    };
    // Three kinds of damage: text that isn't JSON, valid JSON whose root is a list instead of an
    // object, and bytes that aren't valid UTF-8.
    for (const Case c : {Case{"{not json"}, Case{"[1, 2]"}, Case{"\xff\xfe garbage"}}) {
        // Each round needs a closed backend, because the scope is refused once the store is open.
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
        PreferencesStore::scopeToProcess();
        const QString path = InstanceScope::instance().preferencesFile();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The damage must be on disk before loadWithRecovery runs, as that is the call that reads
        // the file.
        file.write(c.content);
        file.close();

        test::FakePreferencesRecoveryLog log;
        PreferencesStore::loadWithRecovery(log);
        QStringList events;
        for (const auto& w : log.warnings) {
            events << w.event + QLatin1Char('|') + w.detail;
        }
        EXPECT_EQ(events, QStringList{QStringLiteral("shared_prefs.corrupted|attempting file reset")}) << c.content;
        // Loading alone creates no new file; it appears with the first write, checked at the end
        // of the round.
        EXPECT_FALSE(QFile::exists(path));
        // The damaged file is kept beside the new one, byte for byte.
        const QStringList aside =
            QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << c.content;
        QFile kept(QFileInfo(path).dir().filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray(c.content));
        kept.close();
        // Removed so that the next round again finds exactly one file set aside.
        kept.remove();
        EXPECT_TRUE(PreferencesBackend::instance().getKeys().isEmpty());
        // The store works again afterwards.
        PreferencesBackend::instance().setBool(QStringLiteral("privacy_agreed"), true);
        EXPECT_TRUE(QFile::exists(path));
    }
}

TEST_F(PreferencesTest, ValuesOfUnknownShapeSurviveAWrite) {
    PreferencesStore::scopeToProcess();
    const QString prefix = InstanceScope::instance().keyPrefix();
    QFile file(InstanceScope::instance().preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Keys carry the instance prefix in the file, while getKeys returns them without it. Neither a
    // fraction nor a mixed list fits one of the typed slots.
    file.write(QStringLiteral(R"({"%1scale": 1.25, "%1mixed": [1, "a"]})").arg(prefix).toUtf8());
    file.close();
    PreferencesStore::loadWithRecovery();
    // Any write will do here: it makes the store save the file again, which is when entries it
    // can't type could get lost.
    PreferencesBackend::instance().setString(QStringLiteral("other"), QStringLiteral("x"));
    EXPECT_THROW(PreferencesBackend::instance().getInt(QStringLiteral("scale")), PreferencesTypeError);
    PreferencesBackend reread;
    reread.setScope(prefix, InstanceScope::instance().preferencesFile());
    EXPECT_EQ(reread.getKeys(),
              (QSet<QString>{QStringLiteral("scale"), QStringLiteral("mixed"), QStringLiteral("other")}));
}

// A write that the disk refuses (here the process's file-size limit, which
// fails writes as a full disk does, without a disk to fill) fails the
// store, and the file keeps what it held: never committed empty.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads as empty, so callers must check that the earlier content
    // wasn't empty before comparing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(PreferencesTest, AWriteTheDiskRefusesKeepsTheFileAsItWas) {
    PreferencesStore::scopeToProcess();
    PreferencesStore::loadWithRecovery();
    PreferencesBackend::instance().setString(QStringLiteral("consent"), QStringLiteral("yes"));
    const QString path = InstanceScope::instance().preferencesFile();
    const QByteArray before = bytesOf(path);
    ASSERT_FALSE(before.isEmpty());

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
    // an error that the store can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered; the hard limit stays as saved, so the process may raise it
    // again afterwards. Eight bytes are fewer than the new content needs.
    tiny.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool toldFull = false;
    // Exceptions are held here so that the limit and the signal handler are restored before the
    // first check. Until then the limit applies to every file this process writes.
    try {
        PreferencesBackend::instance().setString(QStringLiteral("fontScale"), QStringLiteral("large"));
    } catch (const DiskFullError&) {
        // Only DiskFullError counts; another exception leaves the flag false and fails the test
        // below.
        toldFull = true;
    } catch (const std::exception&) {
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(toldFull) << "the refused write is not told as a full disk";
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).filter(QStringLiteral("preferences")).size(),
              1)
        << "a half-written new file was left beside the old one";
    // Equal bytes are not the last word: a fresh backend must also be able to open the file and
    // find the earlier choice.
    PreferencesBackend reread;
    reread.setScope(InstanceScope::instance().keyPrefix(), path);
    EXPECT_EQ(reread.getString(QStringLiteral("consent")), QStringLiteral("yes"));
}

// A lock that cannot be written for want of room (the file-size limit
// again) is reported as a full disk, not as every instance slot taken.
TEST_F(PreferencesTest, ASlotLockThatCannotBeWrittenIsNotReportedAsEverySlotTaken) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Two bytes leave too little room even for the short content of a lock file.
    tiny.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    QString error;
    try {
        InstanceScope::instance().acquire();
    } catch (const DiskFullError& e) {
        error = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        // The prefix makes the check on the message fail while still showing which other error
        // came.
        error = QStringLiteral("not told as a full disk: ") + QString::fromUtf8(e.what());
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(error.startsWith(QStringLiteral("the disk is full: cannot write the instance lock in ")))
        << error.toStdString();
    // A failed acquire must leave no slot marked as held, or the next call could not start over.
    EXPECT_FALSE(InstanceScope::instance().acquired());
    // With the space back, the first slot is free.
    EXPECT_EQ(InstanceScope::instance().acquire(), 0);
}

// A client process reduced to its preferences.
class Probe {
public:
    explicit Probe(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Probes given the same home compete for the same instance slots, which is what the test
        // needs.
        env.insert(QStringLiteral("QUORVANE_HOME"), home);
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(QV_PREFS_PROBE), {});
        if (!process_.waitForStarted(10000)) {
            // Throwing ends the test at once instead of letting each later question run into its
            // timeout.
            throw std::runtime_error("probe did not start");
        }
    }
    // After kill this has nothing left to do, since quit first looks at the process state.
    ~Probe() { quit(); }

    // One line out, one line back: a reply of several lines would leave the rest for the next
    // question. Blanks around the reply are lost to the trimming.
    QString ask(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        if (!test::waitUntil([&] { return process_.canReadLine(); }, 10000)) {
            throw std::runtime_error("probe did not answer");
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    void kill() {
        process_.kill();  // SIGKILL: no chance to release anything
        // Waits until the process is really gone, so that a probe started next doesn't meet a slot
        // owner that is still alive.
        process_.waitForFinished(10000);
    }

    void quit() {
        if (process_.state() != QProcess::NotRunning) {
            process_.write("quit\n");
            // Closing the input also gives the probe an end of file, in case it doesn't act on the
            // command. If it outlasts the wait, the QProcess destructor kills it.
            process_.closeWriteChannel();
            process_.waitForFinished(10000);
        }
    }

private:
    QProcess process_;
};

TEST_F(PreferencesTest, InstancesSideBySideAreIsolatedAndARestartFindsItsSlot) {
    // Held by pointer because this probe must be destroyed in the middle of the test. Its answer
    // is awaited before the second probe starts, which fixes who gets slot 0.
    auto first = std::make_unique<Probe>(home.path());
    EXPECT_EQ(first->ask(QStringLiteral("slot")), QStringLiteral("0"));
    Probe second(home.path());
    EXPECT_EQ(second.ask(QStringLiteral("slot")), QStringLiteral("1"));

    EXPECT_EQ(first->ask(QStringLiteral("set close_behavior minimize")), QStringLiteral("ok"));
    EXPECT_EQ(second.ask(QStringLiteral("set font_scale 1.2")), QStringLiteral("ok"));
    // Both probes have written by now, so a shared file or prefix would show the other's key here.
    EXPECT_EQ(second.ask(QStringLiteral("get close_behavior")), QStringLiteral("<null>"));
    EXPECT_EQ(first->ask(QStringLiteral("get font_scale")), QStringLiteral("<null>"));
    EXPECT_EQ(first->ask(QStringLiteral("keys")), QStringLiteral("close_behavior"));
    EXPECT_EQ(second.ask(QStringLiteral("keys")), QStringLiteral("font_scale"));

    // The first client dies without releasing its slot; the restarted client
    // still takes it and finds its choices, and the instance still running
    // keeps its own.
    first->kill();
    first.reset();

    // The second probe still holds slot 1, so getting 0 shows that the dead client's slot was
    // taken over, and its stored choice came with it.
    Probe third(home.path());
    EXPECT_EQ(third.ask(QStringLiteral("slot")), QStringLiteral("0"));
    EXPECT_EQ(third.ask(QStringLiteral("get close_behavior")), QStringLiteral("minimize"));
    EXPECT_EQ(third.ask(QStringLiteral("get font_scale")), QStringLiteral("<null>"));
}

}  // namespace
}  // namespace qv
