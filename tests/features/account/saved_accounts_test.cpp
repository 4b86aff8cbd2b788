/*
 * Checks two stores of saved accounts, one for the account picker and one for the account
 * lifecycle, which keep separate files in one support directory. Most tests write a file's raw
 * bytes, let a store read or change it, and then look at both the result and the file left behind.
 * Passwords and running processes come from fakes in the temporary home, so tests can set and
 * inspect them directly. The last two tests start a helper program to show that the files survive
 * writers that overlap or are killed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <csignal>

#include "features/account/account_file_store.h"
#include "features/account/account_test_support.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::readBytes;
using test::readJson;
using test::writeBytes;

// The time text has six decimals, but QDateTime keeps milliseconds. left(23) cuts
// "2026-03-01T10:00:00.000000" to "2026-03-01T10:00:00.000", which ISODateWithMs can read.
// Accounts made without a time all share the same one, so their order in a sorted list says
// nothing.
SavedAccount account(const QString& id, const QString& at = QStringLiteral("2026-03-01T10:00:00.000000")) {
    SavedAccount a;
    a.userId = id;
    a.username = QStringLiteral("user") + id;
    a.displayName = QStringLiteral("User ") + id;
    a.lastLoginAt = QDateTime::fromString(at.left(23), Qt::ISODateWithMs);
    return a;
}

class SavedAccountsTest : public ::testing::Test {
protected:
    QString support() { return QString::fromStdString(home.platform().paths->supportDirectory()); }
    // Finds the copies kept of an unreadable file. The file's full name comes first, so the copies
    // of the two stores are not mixed up.
    QStringList setAside(const QString& name) {
        return QDir(support()).entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files);
    }

    // Declared first so that the temporary home is in place before the stores are built and is
    // still there when they are destroyed.
    test::TempHome home;
    SavedAccountsService picker;
    SavedAccountStore lifecycle;
};

TEST_F(SavedAccountsTest, FilesOfBothStoresAreNamedByTheirStore) {
    EXPECT_EQ(QFileInfo(picker.accountsPath()).fileName(), QStringLiteral("quorvane_saved_accounts.json"));
    EXPECT_EQ(QFileInfo(picker.passwordsPath()).fileName(), QStringLiteral("quorvane_saved_passwords.json"));
    EXPECT_EQ(QFileInfo(picker.sessionsPath()).fileName(), QStringLiteral("quorvane_active_sessions.json"));
    EXPECT_EQ(QFileInfo(lifecycle.accountsPath()).fileName(), QStringLiteral("pendrak_saved_accounts.json"));
    EXPECT_EQ(QFileInfo(lifecycle.accountsPath()).absolutePath(), support());
}

// What each store makes of an accounts file, and whether the file is set
// aside as unreadable (kept under another name, an empty one in its place).
TEST_F(SavedAccountsTest, AccountsFilesThatReadAsEmptyOrAreSetAside) {
    struct Case {
        const char* text;
        int pickerCount;
        int lifecycleCount;
        bool corrupt;
    };
    // The third text separates the stores. Its 7 is no object and one of its records has no
    // username: the picker rejects the whole file, while the lifecycle store keeps three accounts
    // and fills the gaps with empty values. A userId that is a number is unreadable for both.
    const Case cases[] = {
        {"[]", 0, 0, false},
        {"  \n\t ", 0, 0, false},
        {R"([{"userId":"1","username":"a"}, 7, {"userId":"2"}])", 0, 3, true},
        {R"({"userId":"1"})", 0, 0, true},
        {R"([{"userId":"1")", 0, 0, true},
        {R"([{"userId":1}])", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The casts give both pointers their common base type, without which the braced list could
        // not be formed.
        for (AccountFileStore* store :
             {static_cast<AccountFileStore*>(&picker), static_cast<AccountFileStore*>(&lifecycle)}) {
            // Each store starts with a fresh directory, so a copy set aside in an earlier case is
            // not counted again.
            QDir(support()).removeRecursively();
            QDir().mkpath(support());
            writeBytes(store->accountsPath(), c.text);
            test::ConsoleLines console;
            const bool isPicker = store == &picker;
            const int expected = isPicker ? c.pickerCount : c.lifecycleCount;
            EXPECT_EQ(store->loadAccounts().size(), expected);
            // A text marked corrupt is set aside only by a store that gets no accounts from it.
            // For the third text that is the picker with 0, but not the lifecycle store with 3.
            const bool corrupt = c.corrupt && !(expected > 0);
            EXPECT_EQ(console.contains(store->logTag() + QStringLiteral(" 读取已保存账号失败: ")), corrupt);
            const QStringList aside = setAside(QFileInfo(store->accountsPath()).fileName());
            ASSERT_EQ(aside.size(), corrupt ? 1 : 0);
            if (corrupt) {
                // The copy must match the original byte for byte, so that nothing the user had is
                // lost when the empty list takes its place.
                EXPECT_EQ(readBytes(support() + QLatin1Char('/') + aside.first()), QByteArray(c.text));
                EXPECT_EQ(readBytes(store->accountsPath()), QByteArray("[]"));
            }
        }
    }
}

TEST_F(SavedAccountsTest, TheLifecycleStoreWritesBackTheEmptyAccountOfANonObject) {
    writeBytes(lifecycle.accountsPath(), R"([{"userId":"1","lastLoginAt":"2026-01-01T00:00:00.000000"}, 7])");
    lifecycle.upsertAccount(account(QStringLiteral("2")));
    const QJsonArray written = readJson(lifecycle.accountsPath()).array();
    // The new account is put before the two that were read: "2", then "1", then the empty account
    // that stands for the 7.
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[0].toObject().value("userId").toString(), QStringLiteral("2"));
    EXPECT_EQ(written[2].toObject().value("userId").toString(), QString());
    // A default QJsonValue is null, while a missing key reads as undefined, and the two are not
    // equal. So the key has to be written, with null as its value.
    EXPECT_EQ(written[2].toObject().value("avatarUrl"), QJsonValue());
}

TEST_F(SavedAccountsTest, UpsertPutsTheAccountFirstOnceAndListsSortNewestFirstUndatedLast) {
    writeBytes(picker.accountsPath(), R"([
        {"userId":"old","username":"o"},
        {"userId":"a","username":"a","lastLoginAt":"2026-01-01T08:00:00.000000"},
        {"userId":"b","username":"b","lastLoginAt":"2026-02-01T08:00:00.123456"},
        {"userId":"a","username":"a2","lastLoginAt":"2025-01-01T08:00:00.000000"}])");
    // The list is sorted by login time, not by place in the file: February 2026, January 2026,
    // January 2025, and last the account without a date, which gets the epoch value.
    QStringList ids;
    for (const SavedAccount& a : picker.loadAccounts()) {
        ids << a.userId + QLatin1Char('/') + a.username;
    }
    // A hand-edited duplicate shows until the next upsert of its id.
    EXPECT_EQ(ids, (QStringList{"b/b", "a/a", "a/a2", "old/o"}));
    EXPECT_EQ(picker.loadAccounts().last().lastLoginAt, savedAccountEpoch());

    // Both entries of "a" give way to the new one in front. The others follow in sorted order, "b"
    // before "old", although the file had them the other way round.
    picker.upsertAccount(account(QStringLiteral("a"), QStringLiteral("2026-03-05T09:10:11.250000")));
    const QJsonArray written = readJson(picker.accountsPath()).array();
    ids.clear();
    for (const QJsonValue& v : written) {
        ids << v.toObject().value("userId").toString();
    }
    EXPECT_EQ(ids, (QStringList{"a", "b", "old"}));
    // The time is written with six decimals again, so 250 milliseconds become .250000.
    EXPECT_EQ(written[0].toObject().value("lastLoginAt").toString(), QStringLiteral("2026-03-05T09:10:11.250000"));
    EXPECT_EQ(written[0].toObject().value("avatarUrl"), QJsonValue());
}

TEST_F(SavedAccountsTest, PasswordsGoToProtectedStorageAndLegacyEntriesMoveThereOnce) {
    // The tab and the trailing blank show that a password is stored exactly as given.
    picker.savePassword(QStringLiteral("1"), QStringLiteral("pw\twith tab "));
    EXPECT_EQ(home.platform().store->entries.at(picker.passwordEntryName(QStringLiteral("1"))), "pw\twith tab ");
    EXPECT_FALSE(QFile::exists(picker.passwordsPath()));
    EXPECT_EQ(picker.readPassword(QStringLiteral("1")), QStringLiteral("pw\twith tab "));

    // The older file holds each password as the base64 form of its UTF-8 bytes. Of the three
    // entries written here, "2" is sound, "3" is not base64, and "4" decodes to bytes that are not
    // valid UTF-8.
    const QByteArray legacy = QStringLiteral("密码123").toUtf8().toBase64();
    writeBytes(picker.passwordsPath(),
               R"({"2":")" + legacy + R"(","3":"not base64!","4":")" + QByteArray("\xff\xfe").toBase64() + R"("})");
    // Reading is what moves the entry: it is stored in protected storage and taken out of the
    // file, as the next two checks show.
    EXPECT_EQ(picker.readPassword(QStringLiteral("2")), QStringLiteral("密码123"));
    EXPECT_EQ(home.platform().store->entries.at(picker.passwordEntryName(QStringLiteral("2"))),
              QStringLiteral("密码123").toStdString());
    EXPECT_FALSE(readJson(picker.passwordsPath()).object().contains("2"));
    // Now from protected storage only: the file entry cannot come back.
    writeBytes(picker.passwordsPath(), R"({"2":")" + QByteArray("other").toBase64() + R"("})");
    EXPECT_EQ(picker.readPassword(QStringLiteral("2")), QStringLiteral("密码123"));

    // The write above replaced the whole file, so the two bad entries have to be put back before
    // they can be read.
    writeBytes(picker.passwordsPath(), R"({"3":"not base64!","4":")" + QByteArray("\xff\xfe").toBase64() + R"("})");
    // A damaged entry answers like a missing one, with no password rather than garbled text.
    EXPECT_EQ(picker.readPassword(QStringLiteral("3")), std::nullopt);
    EXPECT_EQ(picker.readPassword(QStringLiteral("4")), std::nullopt);
    EXPECT_EQ(picker.readPassword(QStringLiteral("missing")), std::nullopt);

    // The two stores never share an entry.
    EXPECT_EQ(lifecycle.readPassword(QStringLiteral("1")), std::nullopt);
}

TEST_F(SavedAccountsTest, AnIdCannotReachAnotherEntryOfProtectedStorage) {
    // An entry name with a slash could be taken for a path, and "1/../x" could then lead away from
    // its own entry. The names must differ and contain no slash.
    EXPECT_NE(picker.passwordEntryName(QStringLiteral("1/../x")), picker.passwordEntryName(QStringLiteral("1")));
    EXPECT_EQ(picker.passwordEntryName(QStringLiteral("a/b c")).find('/'), std::string::npos);
}

TEST_F(SavedAccountsTest, RemovingAnAccountTakesItsPasswordsButNotItsSession) {
    picker.upsertAccount(account(QStringLiteral("1")));
    picker.upsertAccount(account(QStringLiteral("2")));
    picker.savePassword(QStringLiteral("1"), QStringLiteral("secret"));
    // Adds an older entry in the file beside the one in protected storage. Removal has to clear
    // both, since reading falls back to the file and would otherwise bring the old password back.
    writeBytes(picker.passwordsPath(), R"({"1":")" + QByteArray("older").toBase64() + R"("})");
    // The process counts as running, so its session has no reason to be dropped as ended.
    home.platform().processes->running.insert(777);
    writeBytes(picker.sessionsPath(), R"({"1":"777"})");

    picker.removeAccount(QStringLiteral("1"));
    EXPECT_EQ(picker.loadAccounts().size(), 1);
    EXPECT_FALSE(picker.hasPassword(QStringLiteral("1")));
    EXPECT_EQ(readJson(picker.passwordsPath()).object(), QJsonObject());
    EXPECT_EQ(picker.readActiveSessions().value(QStringLiteral("1")), QStringLiteral("777"));
}

TEST_F(SavedAccountsTest, ThePickerPrunesEndedAndUnreadableSessionsAndHidesLiveOnes) {
    for (const char* id : {"live", "dead", "garbage", "mine", "free"}) {
        picker.upsertAccount(account(QString::fromLatin1(id)));
    }
    home.platform().processes->running.insert(3001);
    // A number in the file is read as its text.
    writeBytes(picker.sessionsPath(), R"({"live":"3001","dead":"3002","garbage":"x12","mine":4242,"other":"3002"})");
    QStringList ids;
    for (const SavedAccount& a : picker.listSelectableAccounts()) {
        ids << a.userId;
    }
    // The accounts share one login time, so the result is sorted here to make the comparison
    // independent of their order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"dead", "free", "garbage"}));
    // Sessions 3001, which runs, and 4242, the fake's own process id, stay, and their accounts are
    // hidden. The ended 3002 and the unreadable x12 go, as does "other", which has no account. The
    // number 4242 is written back as text.
    const QJsonObject left = readJson(picker.sessionsPath()).object();
    EXPECT_EQ(left, (QJsonObject{{"live", "3001"}, {"mine", "4242"}}));
}

TEST_F(SavedAccountsTest, WithoutAccountsThePickerDoesNotTouchTheSessions) {
    // Process 3002 is not running, so any pruning would remove this entry. That it is still there
    // shows that the sessions were left alone.
    writeBytes(picker.sessionsPath(), R"({"dead":"3002"})");
    EXPECT_TRUE(picker.listSelectableAccounts().isEmpty());
    EXPECT_EQ(readJson(picker.sessionsPath()).object(), (QJsonObject{{"dead", "3002"}}));
}

TEST_F(SavedAccountsTest, ACorruptSessionsFileIsSetAsideAndTheListStillOpens) {
    picker.upsertAccount(account(QStringLiteral("1")));
    writeBytes(picker.sessionsPath(), "{not json");
    test::ConsoleLines console;
    EXPECT_EQ(picker.listSelectableAccounts().size(), 1);
    EXPECT_TRUE(console.contains(QStringLiteral("[SavedAccountsService] 读取活跃会话失败: ")));
    ASSERT_EQ(setAside(QStringLiteral("quorvane_active_sessions.json")).size(), 1);
    EXPECT_EQ(readJson(picker.sessionsPath()).object(), QJsonObject());
    // The file put in place of the corrupt one must be usable at once: the new session is recorded
    // in it under the fake's own process id.
    picker.recordActiveSession(QStringLiteral("1"));
    EXPECT_EQ(picker.readActiveSessions().value(QStringLiteral("1")), QStringLiteral("4242"));
}

// Two processes updating the sessions file at once: every update is a
// whole read-modify-write, so neither loses the other's entries.
TEST_F(SavedAccountsTest, TwoProcessesWritingAtOnceLoseNoEntry) {
    constexpr int kCount = 200;
    QProcess a;
    QProcess b;
    // Both helpers are started before either is waited for, so that their updates overlap.
    a.start(QStringLiteral(QV_STORE_HELPER), {"hammer", "a", QString::number(kCount)});
    b.start(QStringLiteral(QV_STORE_HELPER), {"hammer", "b", QString::number(kCount)});
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    ASSERT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    ASSERT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    const QMap<QString, QString> sessions = picker.readActiveSessions();
    QStringList missing;
    for (const char* prefix : {"a", "b"}) {
        // The ids expected to remain are the odd ones. From 1 to 199 that is 100 for each prefix
        // and 200 for both, which is why the total below must equal kCount. A lost update shows up
        // as a missing id, and an entry that should have gone makes the total too large.
        for (int n = 1; n < kCount; n += 2) {
            const QString id = QString::fromLatin1(prefix) + QString::number(n);
            if (!sessions.contains(id)) {
                missing << id;
            }
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    EXPECT_EQ(sessions.size(), kCount);
}

TEST_F(SavedAccountsTest, AWriterKilledMidWriteLeavesValidJson) {
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(QV_STORE_HELPER), {"rewrite"});
        ASSERT_TRUE(writer.waitForReadyRead(10000));
        // Let it get some rewrites in, at a different moment each round.
        ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(picker.accountsPath()); }, 10000));
        // The delay grows from 20 ms in the first round to 48 ms in the fifth, so the kill lands
        // at different points of a rewrite. From the second round on the file is already there, so
        // this delay alone gives the helper time to write.
        QDeadlineTimer busy(20 + round * 7);
        test::waitUntil([&] { return busy.hasExpired(); }, 1000);
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the helper has no chance to complete its write or release
        // its lock. Waiting here makes sure it is gone before the file is read.
        ASSERT_TRUE(writer.waitForFinished(10000));
        QJsonParseError error{};
        // The file must be a complete document at whatever moment the writer died, never a part of
        // one.
        const QJsonDocument doc = QJsonDocument::fromJson(readBytes(picker.accountsPath()), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "round " << round;
        EXPECT_TRUE(doc.isArray());
        // The next writer is not kept out by the lock the killed one held.
        picker.upsertAccount(account(QStringLiteral("after"), QStringLiteral("2099-01-01T00:00:00.000000")));
        // The list puts the newest login first, so the date far ahead brings this account to the
        // front of those the helper wrote.
        EXPECT_EQ(picker.loadAccounts().first().userId, QStringLiteral("after"));
    }
}

}  // namespace
}  // namespace qv
