#include "core/boot/sdk_wiring.h"

#include "core/sdk/chat_sdk.h"

namespace qv {
namespace {

SdkWiringStep& wiringSlot() {
    static SdkWiringStep step = defaultWireSdk;
    return step;
}

}  // namespace

void setSdkWiringStep(SdkWiringStep step) { wiringSlot() = step ? std::move(step) : defaultWireSdk; }

void wireSdk() { wiringSlot()(); }

void defaultWireSdk() {
    ChatSdk::initialize(SdkConfiguration{ServerEndpoints{currentApiBaseUrl(), defaultCdnConfigFallbackUrl(), {}}});
}

}  // namespace qv
