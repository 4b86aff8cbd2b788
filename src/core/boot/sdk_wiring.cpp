/*
 * Initialises ChatSdk with the API base URL as it stands at the call.
 */
#include "core/boot/sdk_wiring.h"

#include "core/sdk/chat_sdk.h"

namespace qv {

void BuiltinSdkWiring::wire() { defaultWireSdk(); }

void defaultWireSdk() {
    ChatSdk::initialize(SdkConfiguration{ServerEndpoints{currentApiBaseUrl(), defaultCdnConfigFallbackUrl(), {}}});
}

}  // namespace qv
