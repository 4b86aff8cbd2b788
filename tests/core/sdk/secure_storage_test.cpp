/*
 * Checks where sign-in secrets are kept and how they move there. The fixture starts the SDK over a
 * temporary home and an in-memory map of protected entries, whose keys carry the prefix of the
 * instance slot, and tests compare that map with the plain preferences beside it. Reading a token
 * moves a plain entry into the protected map, and a legacy entry is taken over under its current
 * name. The last test leaves the fixture out and runs the native store against real files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/sdk/chat_sdk.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "support/test_support.h"

namespace qv {
namespace {

class SecureStorageTest : public ::testing::Test {
protected:
    // The prefix is read only after scopeToProcess() has run, because the protected keys depend on
    // the slot this process holds; TearDown() releases that slot again.
    void SetUp() override {
        PreferencesBackend::instance().resetForTests();
        PreferencesStore::scopeToProcess();
        PreferencesStore::loadWithRecovery();
        ChatSdk::initialize({});
        prefix = InstanceScope::instance().keyPrefix().toStdString();
    }
    void TearDown() override {
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    PreferencesBackend& prefs() { return PreferencesBackend::instance(); }
    std::map<std::string, std::string>& protectedEntries() { return home.platform().store->entries; }

    test::TempHome home;
    std::string prefix;
};

TEST_F(SecureStorageTest, PlainEntryIsReadOnceThenKeptProtected) {
    prefs().setString(QStringLiteral("pendrak_secure_token"), QStringLiteral("tok-1"));
    EXPECT_EQ(SecureStorage::instance().readToken(), std::optional<QString>(QStringLiteral("tok-1")));
    EXPECT_EQ(protectedEntries().at(prefix + "pendrak_secure_token"), "tok-1");
    EXPECT_EQ(prefs().getString(QStringLiteral("pendrak_secure_token")), std::nullopt);
    EXPECT_EQ(SecureStorage::instance().readToken(), std::optional<QString>(QStringLiteral("tok-1")));
}

// A blank current token counts as missing, so the legacy one wins and is removed once moved. A
// present current token leaves the legacy entry alone, and a blank legacy value is returned but
// not moved.
TEST_F(SecureStorageTest, LegacyTokenMigration) {
    struct Case {
        std::optional<QString> current;
        std::optional<QString> legacy;
        std::optional<QString> expected;
        bool legacyRemains;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("old"), QStringLiteral("old"), false},
        {QStringLiteral(""), QStringLiteral("old"), QStringLiteral("old"), false},
        {QStringLiteral("new"), QStringLiteral("old"), QStringLiteral("new"), true},
        {std::nullopt, std::nullopt, std::nullopt, false},
        {std::nullopt, QStringLiteral(""), QStringLiteral(""), true},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so both places are emptied first; otherwise the token moved
        // by one case would be the current token of the next.
        protectedEntries().clear();
        prefs().remove(QStringLiteral("quorvane_secure_token"));
        if (c.current) saveToken(*c.current);
        if (c.legacy) prefs().setString(QStringLiteral("quorvane_secure_token"), *c.legacy);

        EXPECT_EQ(loadTokenWithLegacyMigration(), c.expected);
        EXPECT_EQ(prefs().getString(QStringLiteral("quorvane_secure_token")).has_value(), c.legacyRemains);
        if (c.expected && !c.expected->isEmpty()) {
            EXPECT_EQ(loadToken(), c.expected);  // a second call finds the new entry
        } else if (!c.current && !c.legacy) {
            EXPECT_TRUE(protectedEntries().empty());  // nothing written
        }
    }
}

TEST_F(SecureStorageTest, MigrationChecksTheSdkGuard) {
    ChatSdk::resetForTests();
    EXPECT_THROW(loadTokenWithLegacyMigration(), ChatSdkStateError);
}

TEST_F(SecureStorageTest, ClearRemovesProtectedAndPlainEntries) {
    saveToken(QStringLiteral("t"));
    saveUserId(QStringLiteral("u"));
    prefs().setString(QStringLiteral("pendrak_secure_userId"), QStringLiteral("plain"));
    SecureStorage::instance().clear();
    EXPECT_EQ(loadToken(), std::nullopt);
    EXPECT_EQ(loadUserId(), std::nullopt);
    EXPECT_TRUE(protectedEntries().empty());
}

TEST_F(SecureStorageTest, ANewProcessInTheSlotStartsSignedOut) {
    saveToken(QStringLiteral("t"));
    saveUserId(QStringLiteral("u"));
    // Another slot's prefix: only entries under this process's own prefix may go.
    protectedEntries()["quorvane.9_pendrak_secure_token"] = "another instance";
    SecureStorage::instance().forgetPreviousHolder();
    EXPECT_EQ(loadToken(), std::nullopt);
    EXPECT_EQ(loadUserId(), std::nullopt);
    EXPECT_EQ(protectedEntries().count("quorvane.9_pendrak_secure_token"), 1u);
}

TEST(NativeSecureStorage, WithoutAKeyringSecretsGoToAnOwnerOnlyFile) {
    QTemporaryDir root;
    qputenv("QUORVANE_HOME", root.path().toUtf8());
    // A bus address that leads nowhere keeps a keyring out of reach, which forces the file
    // backend; both variables are set before the platform is created.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    auto native = platform::Platform::createNative();
    native->protectedStore().write("quorvane.0_pendrak_secure_token", "secret");
    EXPECT_EQ(native->protectedStore().backend(), "file");
    const QString file = root.path() + QStringLiteral("/support/secrets.dat");
    struct stat st {};
    ASSERT_EQ(::stat(file.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(native->protectedStore().read("quorvane.0_pendrak_secure_token"), std::optional<std::string>("secret"));
    qunsetenv("QUORVANE_HOME");
}

}  // namespace
}  // namespace qv
