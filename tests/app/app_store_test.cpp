#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

// The sqlite3 shell on a file: what a person would see in it.
QString sqliteShell(const QString& file, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class AppStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        ASSERT_TRUE(home.isValid());
        homePath = QDir(home.path()).canonicalPath();
        d12 = server::privateConversationId(server.demo1, server.demo2);
    }
    void TearDown() override {
        if (client && client->process.state() == QProcess::Running) {
            EXPECT_TRUE(client->quit());
        }
    }
    int storedMessages() {
        return test::storedRows(homePath, "SELECT count(*) FROM messages").value(0).value(0).toInt();
    }

    test::DemoServer server;
    QTemporaryDir home;
    QString homePath;
    QString d12;
    std::unique_ptr<Client> client;
};

TEST_F(AppStoreTest, AQuitLeavesEveryMessageInTheDatabaseFileAlone) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    test::openChat(*client, d12);
    for (const char* text : {"第一条", "第二条", "第三条"}) {
        test::send(*client, QString::fromUtf8(text));
        ASSERT_TRUE(test::newestIs(*client, QString::fromUtf8(text), QStringLiteral("true")));
    }
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return test::storedRows(homePath, "SELECT count(*) FROM messages WHERE content = '第三条' AND seq_id > 0")
                       .value(0)
                       .value(0) == u"1";
        },
        15000));
    const int stored = storedMessages();
    ASSERT_TRUE(client->quit());
    const QString db = test::storePath(homePath);
    const QFileInfo wal(db + QStringLiteral("-wal"));
    EXPECT_TRUE(!wal.exists() || wal.size() == 0) << wal.size();
    EXPECT_EQ(sqliteShell(db, QStringLiteral("SELECT count(*) FROM messages")), QString::number(stored));
    EXPECT_EQ(sqliteShell(
                  db, QStringLiteral("SELECT count(*) FROM messages WHERE content IN ('第一条', '第二条', '第三条')")),
              QStringLiteral("3"));
}

TEST_F(AppStoreTest, AStoreCutInHalfIsSetAsideAndTheNextLoginRebuildsItFromTheServer) {
    // A first session leaves a store with the demo history; the file is
    // then cut in half behind the client's back.
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(client->quit());
    const QString db = test::storePath(homePath);
    ASSERT_FALSE(db.isEmpty());
    QFile file(db);
    ASSERT_GT(file.size(), 8192);
    ASSERT_TRUE(file.resize(file.size() / 2));
    const qint64 cut = QFileInfo(db).size();

    // The next login reaches the home shell with the server's conversations
    // and says once that the local history was rebuilt.
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(test::toastSays(*client, QStringLiteral("本地聊天记录已损坏，已重建，正在从服务器重新同步")));
    EXPECT_EQ(client->value(QStringLiteral("prop conversationList count")), QStringLiteral("3"));
    test::openChat(*client, d12);
    ASSERT_TRUE(test::newestIs(*client, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));

    // The damaged file is kept beside the new one as it was.
    const QFileInfo info(db);
    const QStringList aside = info.dir().entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.filter(QRegularExpression(QStringLiteral("\\d$"))).size(), 1) << aside.join(' ').toStdString();
    EXPECT_EQ(QFileInfo(info.dir().filePath(aside.filter(QRegularExpression(QStringLiteral("\\d$"))).first())).size(),
              cut);
}

// The files a session leaves behind, each damaged in its own way while the
// client is not running. The next start never locks the user out: the login
// reaches the home shell with the server's conversations, a damaged store
// says once that the history was rebuilt, and the damaged file is kept
// beside its replacement, never deleted.
struct Damage {
    const char* name;
    // Ends the first session by killing the client instead of its quit, so
    // that the write-ahead log is left as a crash leaves it.
    bool killed;
    // Damages the file and answers its path; empty when it is not there.
    QString (*apply)(const QString& home);
    bool storeRebuilt;
};

// Overwrites length bytes at offset with a pattern no SQLite file holds.
bool scribble(const QString& path, qint64 offset, qint64 length) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.size() < offset + length || !file.seek(offset)) return false;
    return file.write(QByteArray(length, '\x5a')) == length;
}

// Writes the text over the whole file and answers its path; empty when the
// file is not there.
QString replaceText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return !path.isEmpty() && file.exists() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(text) == text.size()
               ? path
               : QString();
}

// The first file under the home whose name ends so.
QString fileEnding(const QString& home, const QString& ending) {
    QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(ending)) return path;
    }
    return {};
}

const Damage kDamages[] = {
    {"TheStoresHeader", false,
     [](const QString& home) {
         const QString db = qv::test::storePath(home);
         return scribble(db, 0, 100) ? db : QString();
     },
     true},
    {"EveryPageButTheFirst", false,
     [](const QString& home) {
         const QString db = qv::test::storePath(home);
         const qint64 size = QFileInfo(db).size();
         return size > 8192 && scribble(db, 4096, size - 4096) ? db : QString();
     },
     true},
    {"TheWriteAheadLogsHeader", true,
     [](const QString& home) {
         const QString wal = qv::test::storePath(home) + QStringLiteral("-wal");
         return QFileInfo(wal).size() > 32 + 24 && scribble(wal, 8, 24) ? qv::test::storePath(home) : QString();
     },
     true},
    {"ThePreferences", false,
     [](const QString& home) {
         return replaceText(fileEnding(home, QStringLiteral("preferences-0.json")), "{\"userId\": ");
     },
     false},
    {"TheSavedAccounts", false,
     [](const QString& home) {
         return replaceText(fileEnding(home, QStringLiteral("_saved_accounts.json")), "\x01\x02 not json");
     },
     false},
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class AppDamagedFileTest : public AppStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(AppDamagedFileTest, NeverLocksTheUserOutAndIsKeptBesideItsReplacement) {
    const Damage& damage = GetParam();
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    test::openChat(*client, d12);
    ASSERT_FALSE(HasFailure());
    if (damage.killed) {
        client->process.kill();
        ASSERT_TRUE(client->process.waitForFinished(10000));
    } else {
        ASSERT_TRUE(client->quit());
    }
    const QString damaged = damage.apply(homePath);
    ASSERT_FALSE(damaged.isEmpty()) << "nothing to damage";

    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    if (damage.storeRebuilt) {
        EXPECT_TRUE(test::toastSays(*client, QStringLiteral("本地聊天记录已损坏，已重建，正在从服务器重新同步")));
    }
    EXPECT_EQ(client->value(QStringLiteral("prop conversationList count")), QStringLiteral("3"));
    test::openChat(*client, d12);
    ASSERT_TRUE(test::newestIs(*client, QStringLiteral("周末一起吃饭吗？"), QStringLiteral("false")));

    const QFileInfo info(damaged);
    const QStringList aside = info.dir()
                                  .entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files)
                                  .filter(QRegularExpression(QStringLiteral("\\d$")));
    EXPECT_EQ(aside.size(), 1) << info.dir().entryList(QDir::Files).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachFile, AppDamagedFileTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv
