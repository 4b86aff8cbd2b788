#include "app/boot_services_wiring.h"

#include <QObject>
#include <memory>

#include "app/log_pull_wiring.h"
#include "data/db/cache_maintenance.h"
#include "data/db/im_database.h"
#include "im/ws/ws_client.h"
#include "media/media_key_service.h"
#include "media/mpv_voice_adapter.h"

namespace qv::app {

void runCacheMaintenanceForSignedInUser(ImDatabase& db, WsClient& ws) {
    if (db.hasUser()) {
        CacheMaintenance::forDatabase(db).runOnce(db.currentUserId());
        return;
    }
    ImDatabase* store = &db;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&ws, &WsClient::authSuccessSignal, store, [store, connection] {
        if (!store->hasUser()) {
            return;
        }
        QObject::disconnect(*connection);
        CacheMaintenance::forDatabase(*store).runOnce(store->currentUserId());
    });
}

void wireBootServices(BootServices& services) {
    if (!services.mediaEngine) {
        services.mediaEngine = [] { return initMediaEngine(); };
    }
    if (!services.voicePlayer) {
        services.voicePlayer = [] { return initVoicePlayer(); };
    }
    if (!services.loadMediaKeys) {
        services.loadMediaKeys = [] {
            MediaKeyService& keys = MediaKeyService::instance();
            keys.attachPushes();
            return keys.bootLoad();
        };
    }
    if (!services.wireUpLoggers) {
        services.wireUpLoggers = [] {
            return wireUpLoggers(loggerWiringFor(WsClient::instance(), ImDatabase::instance()));
        };
    }
    if (!services.runCacheMaintenance) {
        services.runCacheMaintenance = [] {
            runCacheMaintenanceForSignedInUser(ImDatabase::instance(), WsClient::instance());
        };
    }
}

}  // namespace qv::app
