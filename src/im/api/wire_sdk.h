#pragma once

namespace qv {

class ImDatabase;
class WsClient;

// Fills every hook record with the operations of the client and the store
// (the process-wide ones unless given). Each run replaces every record
// whole, so running it twice leaves the second run's bindings.
void wireSdk(WsClient* client = nullptr, ImDatabase* db = nullptr);

}  // namespace qv
