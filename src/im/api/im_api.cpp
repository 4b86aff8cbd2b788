/*
 * Supplies a push check that answers false and a choice between two optional texts.
 */
#include "im/api/im_api.h"

namespace qv {

PushTokenService PushTokenService::create() {
    return PushTokenService{[] { return false; }};
}

std::optional<QString> firstNonEmpty(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a && !a->isEmpty()) {
        return a;
    }
    if (b && !b->isEmpty()) {
        return b;
    }
    // Two present but empty texts also end here, so a returned value is never empty.
    return std::nullopt;
}

}  // namespace qv
