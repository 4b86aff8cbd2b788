#pragma once

#include "core/boot/boot_steps.h"

namespace qv {
class ImDatabase;
class WsClient;
}  // namespace qv

namespace qv::app {

// The boot steps' services that live above the core, over the process's
// real-time client and store: the loggers' wiring and the cache
// maintenance. Members already set are left as they are.
void wireBootServices(BootServices& services);

// One cache-maintenance run for the user whose store is open; when nobody
// is signed in yet, at the first authentication after which a user's store
// is open. Runs at most once per call.
void runCacheMaintenanceForSignedInUser(ImDatabase& db, WsClient& ws);

}  // namespace qv::app
