#include <gtest/gtest.h>

#include <QFile>

#include "app_fixture.h"

namespace qv {
namespace {

using test::Client;

// The libraries of the real-time engine the client has mapped: GStreamer's
// own and the engine's plugin library.
QStringList rtcLibrariesMapped(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(maps unreadable)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
        const QString file = path.section(QLatin1Char('/'), -1);
        if ((file.startsWith(QLatin1String("libgst")) || file.startsWith(QLatin1String("libquorvane-rtc"))) &&
            !found.contains(file)) {
            found << file;
        }
    }
    return found;
}

// The audio and video devices page of the built client with the test
// sources: reached from the Me tab, the engine loaded only then.
class AppAvDevicesTest : public test::DemoClientTest {
protected:
    void SetUp() override {
        test::DemoClientTest::SetUp();
        // The client inherits this process's environment.
        qputenv("QUORVANE_RTC_SOURCES", "test");
        artefacts = QStringLiteral(QV_TEST_ARTIFACT_DIR);
        QDir().mkpath(artefacts);
    }
    void TearDown() override {
        test::DemoClientTest::TearDown();
        qunsetenv("QUORVANE_RTC_SOURCES");
    }
    bool marked(const QString& row) { return client->value(QStringLiteral("prop %1 selected").arg(row)) == u"true"; }
    void openPage() {
        ASSERT_EQ(client->ask(QStringLiteral("click railTab3")), QStringLiteral("clicked"));
        // The devices page is a row of the settings.
        ASSERT_TRUE(client->waitFor(QStringLiteral("meSettingsRow")));
        ASSERT_EQ(client->ask(QStringLiteral("click meSettingsRow")), QStringLiteral("clicked"));
        ASSERT_TRUE(client->waitFor(QStringLiteral("meAvDevicesRow")));
        ASSERT_EQ(client->ask(QStringLiteral("click meAvDevicesRow")), QStringLiteral("clicked"));
        ASSERT_TRUE(client->waitFor(QStringLiteral("avDevicesPage")));
        ASSERT_TRUE(client->waitFor(QStringLiteral("avCamera_1")));
    }
    void closePage() {
        ASSERT_EQ(client->ask(QStringLiteral("click pageBackButton")), QStringLiteral("clicked"));
        ASSERT_TRUE(test::waitUntil([&] { return client->ask(QStringLiteral("find avDevicesPage")) == u"missing"; }));
    }

    QString artefacts;
};

TEST_F(AppAvDevicesTest, ThePageMarksTheTestDevicesSavesAChoiceAndLoadsTheEngineOnlyWhenOpened) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    // At the home shell nothing of the engine is mapped.
    EXPECT_EQ(rtcLibrariesMapped(client->pid()), QStringList{});

    openPage();
    EXPECT_FALSE(rtcLibrariesMapped(client->pid()).filter(QStringLiteral("libgstreamer-1.0")).isEmpty())
        << "the page's first use loads the engine";
    // The test devices, the first of each kind current.
    EXPECT_EQ(client->value(QStringLiteral("prop avCamera_0 label")), QStringLiteral("测试摄像头 1"));
    EXPECT_EQ(client->value(QStringLiteral("prop avCamera_1 label")), QStringLiteral("测试摄像头 2"));
    EXPECT_TRUE(marked(QStringLiteral("avCamera_0")));
    EXPECT_FALSE(marked(QStringLiteral("avCamera_1")));
    EXPECT_TRUE(marked(QStringLiteral("avMicrophone_0")));
    EXPECT_FALSE(marked(QStringLiteral("avMicrophone_1")));
    EXPECT_TRUE(marked(QStringLiteral("avSpeaker_0")));
    EXPECT_EQ(client->value(QStringLiteral("prop avAutoOpenCameraSwitch checked")), QStringLiteral("false"));

    // The second camera and the switch: marked at once, saved, no device switched.
    ASSERT_EQ(client->ask(QStringLiteral("click avCamera_1")), QStringLiteral("clicked"));
    EXPECT_TRUE(client->waitForAnswer(QStringLiteral("prop avCamera_1 selected"), QStringLiteral("value true")));
    EXPECT_FALSE(marked(QStringLiteral("avCamera_0")));
    ASSERT_EQ(client->ask(QStringLiteral("click avAutoOpenCameraSwitch")), QStringLiteral("clicked"));
    EXPECT_TRUE(
        client->waitForAnswer(QStringLiteral("prop avAutoOpenCameraSwitch checked"), QStringLiteral("value true")));
    EXPECT_EQ(client->ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/av_devices_page.png")),
              QStringLiteral("grabbed"));

    // Opened again: the saved camera and switch come back.
    closePage();
    openPage();
    EXPECT_TRUE(client->waitForAnswer(QStringLiteral("prop avCamera_1 selected"), QStringLiteral("value true")));
    EXPECT_FALSE(marked(QStringLiteral("avCamera_0")));
    EXPECT_EQ(client->value(QStringLiteral("prop avAutoOpenCameraSwitch checked")), QStringLiteral("true"));
    ASSERT_TRUE(client->logSays(QStringLiteral("[DeviceSelection] refresh complete: mic=2 speaker=1 camera=2")));
    EXPECT_FALSE(client->console.contains(QStringLiteral("[DeviceSelection] set camera")))
        << "the page switches no device";
}

}  // namespace
}  // namespace qv
