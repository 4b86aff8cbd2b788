/*
 * Defines wireSdk with an empty body, so it reads neither pointer.
 */
#include "im/api/wire_sdk.h"

#include "data/db/im_database.h"
#include "im/api/hook_records.h"
#include "im/ws/read_point_debouncer.h"
#include "im/ws/ws_client.h"

namespace qv {

void wireSdk(WsClient*, ImDatabase*) {}

}  // namespace qv
