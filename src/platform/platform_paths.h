#pragma once

#include <cstdint>
#include <string>

namespace qv::platform {

// The folders the client keeps its files in. Paths are UTF-8. Each operation
// throws PlatformError when the platform cannot name the folder; the
// application folders are created (mode 0700 where that exists) when missing.
class PlatformPaths {
public:
    virtual ~PlatformPaths() = default;

    // Private temporary folder of this user (never a shared folder under a
    // predictable name).
    virtual std::string temporaryDirectory() = 0;
    // The application's cache folder.
    virtual std::string cacheDirectory() = 0;
    // The application's documents folder (downloads, "my files").
    virtual std::string documentsDirectory() = 0;
    // The application-support folder: databases, preferences, device id,
    // saved accounts, logs.
    virtual std::string supportDirectory() = 0;

    // Wall-clock milliseconds since the Unix epoch, rounded towards minus
    // infinity.
    static int64_t nowMillis();
    // Microseconds to milliseconds, rounded towards minus infinity.
    static int64_t floorMillisFromMicros(int64_t micros);
};

}  // namespace qv::platform
