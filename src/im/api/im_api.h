#pragma once

#include "im/api/hook_records.h"

namespace qv {

// Push on this platform: never available.
struct PushTokenService {
    std::function<bool()> isPushAvailable;
    static PushTokenService create();
};

// a when present and not empty, else b when present and not empty.
std::optional<QString> firstNonEmpty(const std::optional<QString>& a, const std::optional<QString>& b);

}  // namespace qv
