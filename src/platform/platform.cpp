/*
 * Hands out the process's platform services and its millisecond clock. A missing launcher or
 * toaster throws, while a missing wake lock is filled in with an idle one on first use. A set
 * installed by setInstance takes precedence over the native set, which is built once, when first
 * needed.
 */
#include "platform/platform.h"

#include <chrono>

#include "platform/platform_error.h"

namespace qv::platform {

int64_t PlatformPaths::floorMillisFromMicros(int64_t micros) {
    int64_t q = micros / 1000;
    // Integer division truncates towards zero, so negative values with a remainder go one lower:
    // -1500 gives -1, then -2, while -2000 stays -2.
    if (micros % 1000 != 0 && micros < 0) {
        --q;
    }
    return q;
}

int64_t PlatformPaths::nowMillis() {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return floorMillisFromMicros(static_cast<int64_t>(micros));
}

Platform::Platform(Parts parts) : parts_(std::move(parts)) {}
Platform::~Platform() = default;

InstanceLauncher& Platform::launcher() {
    if (!parts_.launcher) {
        throw PlatformError("starting a further instance is not available");
    }
    return *parts_.launcher;
}

DesktopToaster& Platform::toaster() {
    if (!parts_.toaster) {
        throw PlatformError("desktop notifications are not available");
    }
    return *parts_.toaster;
}

ScreenWakeLock& Platform::screenWakeLock() {
    if (!parts_.wakeLock) {
        parts_.wakeLock = std::make_unique<NoScreenWakeLock>();
    }
    return *parts_.wakeLock;
}

namespace {
Platform*& installed() {
    static Platform* p = nullptr;
    return p;
}
}  // namespace

Platform& Platform::instance() {
    if (Platform* p = installed()) {
        return *p;
    }
    static std::unique_ptr<Platform> native = createNative();
    return *native;
}

void Platform::setInstance(Platform* platform) { installed() = platform; }

}  // namespace qv::platform
