#include "im/api/wire_sdk.h"

#include "data/db/im_database.h"
#include "im/api/hook_records.h"
#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_client.h"

namespace qv {

void wireSdk(WsClient* client, ImDatabase* database) {
    // One connection per service and signal, in the order the session needs them;
    // reading them side by side is the point.
    WsClient* ws = client ? client : &WsClient::instance();
    ImDatabase* db = database ? database : &ImDatabase::instance();

    ConnectionControlHooks control;
    control.reset = [ws] { ws->reset(); };
    control.connect = [ws](std::optional<QString> token) { return ws->connect(token); };
    control.disconnect = [ws] { ws->disconnect(); };
    ConnectionControlHooks::slot() = std::move(control);

    StoreLifecycleHooks lifecycle;
    lifecycle.purgeLegacySharedDb = [db] { return db->purgeLegacySharedDb(); };
    lifecycle.switchUser = [db](QString userId) { return db->switchUser(userId); };
    lifecycle.closeForLogout = [db] { return db->closeForLogout(); };
    StoreLifecycleHooks::slot() = std::move(lifecycle);
}

}  // namespace qv
