#pragma once

#include "im/api/hook_records.h"

namespace qv {

// The facade of the messaging core for feature code: a fresh record on
// every fromHooks(), every member present. Members the wiring has not
// bound answer false, null, empty collections or ChatPagingClaimResult
// invalid, and commands do nothing.
struct ImApi {
    ImTransportHooks transport;
    MessageStoreHooks store;
    // Always the no-op pair: the connection is not suspended in the
    // background on this platform.
    std::function<QCoro::Task<void>()> startBackgroundService;
    std::function<QCoro::Task<void>()> stopBackgroundService;

    static ImApi fromHooks();
};

// Push on this platform: never available.
struct PushTokenService {
    std::function<bool()> isPushAvailable;
    static PushTokenService create();
};

// a when present and not empty, else b when present and not empty.
std::optional<QString> firstNonEmpty(const std::optional<QString>& a, const std::optional<QString>& b);

}  // namespace qv
