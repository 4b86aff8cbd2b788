#pragma once

#include <memory>

namespace qv::settings {
class CacheCleanupService;
}

namespace qv::app {

// The settings row's clean-up of this client's cache folders, whose
// restart ends the window's process.
std::shared_ptr<settings::CacheCleanupService> makeCacheCleanup();

}  // namespace qv::app
