// The engine as the client gets it: made by the plugin library through its
// one entry point, or, without the library, an engine that reaches nothing.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/linux/rtc/rtc_engine_loader.h"
#include "support/test_support.h"

#include "core/base/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
// Full stacks through GLib and GStreamer, so that the suppression of GLib's
// load-time allocations in tests/lsan.supp can match.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

using namespace qv::platform;

struct LoaderEnterRecorder : RtcEngineListener {
    QList<qint64> results;
    void onEnterRoom(qint64 result) override { results << result; }
};

TEST(RtcEngineLoader, ThePluginLibraryMakesAnEngineWhoseFramesReachTheClientsViews) {
    qputenv("QUORVANE_RTC_SOURCES", "test");
    int frames = 0;
    qint64 seenView = 0;
    RtcEngineModuleOptions options;
    options.print = [](const QString&) {};
    options.relayUrlSource = [] { return QString(); };
    // The client's registry; the library has its own copy, which no view of
    // the client is in.
    options.deliverFrame = [&](qint64 viewId, const RtcVideoFrame& frame) {
        ++frames;
        seenView = viewId;
        return frame.width > 0;
    };
    QString error;
    std::unique_ptr<RtcEngine> engine = loadRtcEngineModule(options, &error, QStringLiteral(QV_RTC_MODULE_DIR));
    ASSERT_NE(engine, nullptr) << error.toStdString();
    EXPECT_EQ(engine->getDeviceManager()->getDevicesList(RtcDeviceType::Camera).size(), 2);
    engine->startLocalPreview(true, 77);
    ASSERT_TRUE(qv::test::waitUntil([&] { return frames >= 2; }, 8000));
    EXPECT_EQ(seenView, 77);
    engine->stopLocalPreview();
    qunsetenv("QUORVANE_RTC_SOURCES");
}

TEST(RtcEngineLoader, WithoutTheLibraryTheClientGetsAnEngineWithNoDevicesThatEntersNoRoom) {
    QString error;
    EXPECT_EQ(loadRtcEngineModule({}, &error, QStringLiteral("/nonexistent")), nullptr);
    EXPECT_FALSE(error.isEmpty());

    std::unique_ptr<RtcEngine> engine = makeUnavailableRtcEngine();
    for (RtcDeviceType type : {RtcDeviceType::Microphone, RtcDeviceType::Speaker, RtcDeviceType::Camera}) {
        EXPECT_TRUE(engine->getDeviceManager()->getDevicesList(type).isEmpty());
    }
    LoaderEnterRecorder room;
    engine->addListener(&room);
    engine->enterRoom(RtcRoomParams{}, RtcScene::VideoCall, &room);
    ASSERT_TRUE(qv::test::waitUntil([&] { return !room.results.isEmpty(); }, 2000));
    EXPECT_EQ(room.results, QList<qint64>{rtc_error::kRelayUnreachable});
    engine->removeListener(&room);
}

}  // namespace
