#include "app/boot_services_wiring.h"

#include <QObject>
#include <memory>

#include "app/log_pull_wiring.h"
#include "core/logging/file_sink.h"
#include "data/db/cache_maintenance.h"
#include "data/db/im_database.h"
#include "im/ws/media_key_pushes.h"
#include "im/ws/ws_client.h"
#include "media/media_key_service.h"
#include "media/media_key_storage.h"
#include "media/mpv_voice_adapter.h"

namespace qv::app {

void runCacheMaintenanceForSignedInUser(ImDatabase& db, WsClient& ws) {
    // Once per login: the first authentication of each user session of the
    // store, not every reconnect of the same one.
    ImDatabase* store = &db;
    auto maintained = std::make_shared<quint64>(0);
    const auto runForSession = [store, maintained] {
        if (!store->hasUser() || store->userSessionNumber() == *maintained) {
            return;
        }
        *maintained = store->userSessionNumber();
        CacheMaintenance::forDatabase(*store).runOnce(store->currentUserId());
    };
    runForSession();
    QObject::connect(&ws, &WsClient::authSuccessSignal, store, runForSession);
}

void followSignedInAccountInLogs(ImDatabase& db, LogFileWriter& files) {
    LogFileWriter* writer = &files;
    writer->setAccount(db.currentUserId());
    QObject::connect(&db, &ImDatabase::userChanged, &db,
                     [writer](const QString& userId) { writer->setAccount(userId); });
}

namespace {

// The media player's engine, the voice player on it, and the media keys
// (kept in the device's protected storage, and from then on also taking
// the keys the server pushes).
class MediaEngineStartup final : public MediaStartup {
public:
    QCoro::Task<void> initMediaEngine() override { return qv::initMediaEngine(); }
    QCoro::Task<void> initVoicePlayer() override { return qv::initVoicePlayer(); }
    QCoro::Task<void> loadMediaKeys() override {
        MediaKeyService& keys = MediaKeyService::instance();
        keys.attach(std::make_shared<DeviceMediaKeyStorage>());
        WsMediaKeyPushes pushes(WsClient::instance());
        keys.attachPushes(pushes);
        return keys.bootLoad();
    }
};

// The loggers with the socket and the store, the log files following the
// signed-in account.
class SessionLoggerStartup final : public LoggerStartup {
public:
    QCoro::Task<void> wireUpLoggers() override {
        followSignedInAccountInLogs(ImDatabase::instance(), FileSink::instance());
        return qv::wireUpLoggers(loggerWiringFor(WsClient::instance(), ImDatabase::instance()));
    }
};

}  // namespace

std::shared_ptr<MediaStartup> makeMediaStartup() { return std::make_shared<MediaEngineStartup>(); }

std::shared_ptr<LoggerStartup> makeLoggerStartup() { return std::make_shared<SessionLoggerStartup>(); }

}  // namespace qv::app
