#pragma once

#include <memory>

#include "core/boot/boot_steps.h"

namespace qv {
class ImDatabase;
class LogFileWriter;
class WsClient;
}  // namespace qv

namespace qv::app {

// The boot's start of the media layer: the player engine, the voice
// player, the media keys.
std::shared_ptr<MediaStartup> makeMediaStartup();
// The boot's loggers' wiring over the process's real-time client and store.
std::shared_ptr<LoggerStartup> makeLoggerStartup();

// One cache-maintenance run per login: for the user whose store is open,
// and at the first authentication of every later user session of the store
// (another account, or the same one after a logout); a reconnect of the
// same session runs nothing.
void runCacheMaintenanceForSignedInUser(ImDatabase& db, WsClient& ws);

// The log files follow the account the store works for: its lines go to its
// own daily files, and a log pull takes only those and the process-wide
// ones.
void followSignedInAccountInLogs(ImDatabase& db, LogFileWriter& files);

}  // namespace qv::app
