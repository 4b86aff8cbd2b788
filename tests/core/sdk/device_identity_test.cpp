/*
 * Checks how a device id is found, shortened, stored and combined into an instance id, and how
 * device names and versions fall back when the platform gives nothing. The fixture puts a
 * temporary home with fake platform services under the real classes and captures console lines in
 * printed. DeviceId and DeviceIdentity keep state for the process, as do the preferences and
 * ChatSdk, so SetUp resets them all before a test reads an id.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/instance_scope.h"
#include "core/sdk/preferences_store.h"
#include "support/test_support.h"

namespace qv {
namespace {

// Works out the expected digest independently of the code under test, as 32 lowercase hex digits.
QString md5(const QString& s) {
    return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex());
}

class DeviceIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: a scope can't be set on a store that is already open, so the backend
        // is reset first, then scoped, then loaded.
        PreferencesBackend::instance().resetForTests();
        PreferencesStore::scopeToProcess();
        PreferencesStore::loadWithRecovery();
        // Without an initialized ChatSdk, deviceName throws ChatSdkStateError.
        ChatSdk::initialize({});
        DeviceId::resetForTests();
        DeviceIdentity::resetForTests();
        previous = setDebugConsolePrint([this](const QString& l) { printed << l; });
        idFile = home.path() + QStringLiteral("/support/quorvane_device_id.txt");
    }
    void TearDown() override {
        // The installed printer captures this fixture, so it must be replaced before the fixture
        // is destroyed.
        setDebugConsolePrint(previous);
        ChatSdk::resetForTests();
        PreferencesBackend::instance().resetForTests();
        InstanceScope::instance().release();
    }
    void writeIdFile(const QByteArray& content) {
        QFile f(idFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readIdFile() {
        QFile f(idFile);
        // The marker keeps a file that can't be opened apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    test::TempHome home;
    DebugPrintFn previous;
    QStringList printed;
    QString idFile;
};

TEST_F(DeviceIdentityTest, DeviceIdFileCases) {
    // At 120 characters this is over the 100 that normalizeDeviceId leaves alone, so the row
    // expects the digest both as the result and as the new file content.
    const QString longId = QString(120, QLatin1Char('a'));
    struct Case {
        std::optional<QByteArray> file;  // nullopt: no file
        QString expected;
        QByteArray fileAfter;
        const char* printedPrefix;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("fake-machine-id"), "fake-machine-id", "[DeviceId] resolved and saved to file: "},
        {QByteArray(""), QStringLiteral("fake-machine-id"), "fake-machine-id",
         "[DeviceId] resolved and saved to file: "},
        {QByteArray(" \n\t "), QStringLiteral("fake-machine-id"), "fake-machine-id",
         "[DeviceId] resolved and saved to file: "},
        // Surrounded by blanks: the trimmed id is used, the file left as it is.
        {QByteArray("  dev-1 \n"), QStringLiteral("dev-1"), "  dev-1 \n", "[DeviceId] loaded from file: "},
        // Over-long: shortened to its digest, which is written back.
        {longId.toUtf8(), md5(longId), md5(longId).toUtf8(), "[DeviceId] loaded from file: "},
    };
    for (const Case& c : cases) {
        // Drops the id cached by the previous row; otherwise get would answer from memory and
        // never look at this row's file.
        DeviceId::resetForTests();
        printed.clear();
        QFile::remove(idFile);
        if (c.file) writeIdFile(*c.file);
        EXPECT_EQ(DeviceId::get(), c.expected);
        EXPECT_EQ(readIdFile(), c.fileAfter);
        // Fatal on purpose: last() must not be called on an empty list.
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_TRUE(printed.last().startsWith(QLatin1String(c.printedPrefix))) << printed.last().toStdString();
        EXPECT_EQ(DeviceId::get(), c.expected);  // cached for the process
    }
}

TEST_F(DeviceIdentityTest, UnusableFileFallsBackToThePreferences) {
    // With the support directory failing, the id can't be kept in a file, so it has to turn up
    // under device_unique_id in the preferences instead.
    home.platform().paths->failSupport = true;
    EXPECT_EQ(DeviceId::get(), QStringLiteral("fake-machine-id"));
    EXPECT_EQ(PreferencesBackend::instance().getString(QStringLiteral("device_unique_id")),
              std::optional<QString>(QStringLiteral("fake-machine-id")));
    ASSERT_GE(printed.size(), 2);
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("[DeviceId] file storage error: ")));
    EXPECT_TRUE(printed[0].endsWith(QStringLiteral(", falling back to prefs")));
}

TEST_F(DeviceIdentityTest, MissingMachineIdGivesUnknownDevice) {
    // The two classes treat an empty machine id differently: DeviceId substitutes a fixed text,
    // while DeviceIdentity keeps the empty part and still appends its suffix, giving "" + "_4242".
    home.platform().machine->id = "";
    EXPECT_EQ(DeviceId::get(), QStringLiteral("unknown-device"));
    EXPECT_EQ(DeviceIdentity::resolveDeviceId(), QStringLiteral("_4242"));
}

TEST_F(DeviceIdentityTest, InstanceIdCombinesMachineAndProcess) {
    EXPECT_EQ(DeviceIdentity::resolveDeviceId(), QStringLiteral("fake-machine-id_4242"));
    EXPECT_EQ(PreferencesBackend::instance().getString(QStringLiteral("device_unique_id")),
              std::optional<QString>(QStringLiteral("fake-machine-id_4242")));
    // Unreadable device information: host name, "-" and the time instead.
    DeviceIdentity::resetForTests();
    // The reset above clears the id held in memory and this clears the stored one, so neither can
    // answer before the failing machine is asked.
    PreferencesBackend::instance().remove(QStringLiteral("device_unique_id"));
    home.platform().machine->failId = true;
    const QString id = DeviceIdentity::resolveDeviceId();
    EXPECT_TRUE(id.startsWith(QStringLiteral("fake-host-"))) << id.toStdString();
    EXPECT_TRUE(id.endsWith(QStringLiteral("_4242")));
    EXPECT_TRUE(printed.contains(QStringLiteral("[DeviceIdentity] resolve failed: device information unavailable")));
}

TEST_F(DeviceIdentityTest, BoundedTexts) {
    const QString sixty(60, QLatin1Char('n'));
    // Sixty characters are cut to the first 50, while a blank name counts as missing.
    EXPECT_EQ(deviceNameOrUnknown(sixty), sixty.left(50));
    EXPECT_EQ(deviceNameOrUnknown(QStringLiteral("   ")), QStringLiteral("Unknown Device"));
    EXPECT_EQ(textOrUnknown(QStringLiteral(" ")), QStringLiteral("unknown"));
    EXPECT_EQ(textOrUnknown(QStringLiteral(" 1.0+7 ")), QStringLiteral("1.0+7"));
    // Lengths count UTF-16 units: 26 emoji are 52 units.
    QString emoji;
    for (int i = 0; i < 26; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    // A cut at 50 units leaves 25 whole emoji, as each takes two units and 50 is even.
    EXPECT_EQ(truncate50(emoji).size(), 50);
    // The boundary itself: 100 characters pass unchanged, and 101 are replaced by a digest of 32.
    EXPECT_EQ(normalizeDeviceId(QString(100, QLatin1Char('x'))), QString(100, QLatin1Char('x')));
    EXPECT_EQ(normalizeDeviceId(QString(101, QLatin1Char('x'))).size(), 32);
}

TEST_F(DeviceIdentityTest, NameVersionAndPlatform) {
    EXPECT_EQ(DeviceIdentity::deviceName(), QStringLiteral("FAKE-PC"));
    home.platform().machine->failNames = true;
    // The name is looked up again on each call, so the failure shows at once although the previous
    // call succeeded.
    EXPECT_EQ(DeviceIdentity::deviceName(), QStringLiteral("Unknown Device"));
    EXPECT_EQ(DeviceIdentity::clientVersion(), QStringLiteral("1.0.0+7"));
    home.platform().executable->info.reset();
    EXPECT_EQ(DeviceIdentity::clientVersion(), QStringLiteral("unknown"));
    EXPECT_EQ(DeviceIdentity::platformName(), QStringLiteral("linux"));
    // The name needs the ChatSdk instance, so after the reset the call throws rather than
    // answering "Unknown Device".
    ChatSdk::resetForTests();
    EXPECT_THROW(DeviceIdentity::deviceName(), ChatSdkStateError);
}

}  // namespace
}  // namespace qv
