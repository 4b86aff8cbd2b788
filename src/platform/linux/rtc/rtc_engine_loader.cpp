#include "platform/linux/rtc/rtc_engine_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include "platform/rtc/fake_rtc_engine.h"

namespace qv::platform {

namespace {

// A recording engine with empty device lists whose room entries fail.
class UnavailableRtcEngine : public FakeRtcEngine {
public:
    void enterRoom(const RtcRoomParams& params, RtcScene scene, RtcEngineListener* roomListener) override {
        FakeRtcEngine::enterRoom(params, scene, roomListener);
        fireEnterRoom(rtc_error::kRelayUnreachable);
    }
};

}  // namespace

std::unique_ptr<RtcEngine> loadRtcEngineModule(const RtcEngineModuleOptions& options, QString* error,
                                               const QString& directory) {
    const QString path = QDir(directory.isEmpty() ? QCoreApplication::applicationDirPath() : directory)
                             .filePath(QString::fromLatin1(kRtcEngineModuleFileName));
    // The library stays loaded for the rest of the run once the handle
    // goes: the engine it makes lives that long.
    QLibrary library(path);
    if (!library.load()) {
        if (error) *error = library.errorString();
        return nullptr;
    }
    auto entry = reinterpret_cast<RtcEngineModuleEntry>(library.resolve(kRtcEngineModuleEntryName));
    if (!entry) {
        if (error) *error = library.errorString();
        return nullptr;
    }
    return std::unique_ptr<RtcEngine>(entry(&options));
}

std::unique_ptr<RtcEngine> makeUnavailableRtcEngine() { return std::make_unique<UnavailableRtcEngine>(); }

}  // namespace qv::platform
