/*
 * Keeps the SDK layer's process-wide state: the configured instance, the target that receives
 * endpoints, and the current addresses. Initialization hands the endpoints to the attached target
 * before it stores the instance, so a target has to be attached first to receive them. The address
 * accessors read the same state and do not need an initialized instance.
 */
#include "core/sdk/chat_sdk.h"

#include "core/sdk/local_server_address.h"

namespace qv {
namespace {

struct SdkState {
    std::unique_ptr<ChatSdk> instance;
    std::shared_ptr<EndpointsTarget> target = std::make_shared<NoEndpointsTarget>();
    // defaultApiBaseUrl must not call state(): it runs while the static in there is being
    // constructed, and entering that again is undefined behaviour.
    QString currentApiBaseUrl = defaultApiBaseUrl();
    QString cdnConfigFallbackUrl;
    QStringList extraCdnConfigUrls;
};

SdkState& state() {
    static SdkState s;
    return s;
}

}  // namespace

ChatSdkStateError::ChatSdkStateError()
    : std::logic_error("ChatSdk 尚未初始化，请先调用 ChatSdk.initialize(SdkConfiguration(...)) 注入 apiBaseUrl") {}

void applySdkEndpoints(const SdkConfiguration& configuration) {
    state().cdnConfigFallbackUrl = configuration.endpoints.cdnConfigFallbackUrl;
    state().extraCdnConfigUrls = configuration.endpoints.extraCdnConfigUrls;
    // Held for the call: the target may attach another while it applies.
    const std::shared_ptr<EndpointsTarget> target = state().target;
    target->apply(configuration.endpoints);
}

ChatSdk& ChatSdk::initialize(SdkConfiguration configuration) {
    // The endpoints go out before the instance is stored, so during this
    // step the guard still reflects the earlier state.
    applySdkEndpoints(configuration);
    // Replacing the pointer destroys the earlier instance, so references handed out before this
    // call dangle from here on.
    state().instance = std::make_unique<ChatSdk>(std::move(configuration));
    return *state().instance;
}

ChatSdk& ChatSdk::instance() {
    if (!state().instance) {
        throw ChatSdkStateError();
    }
    return *state().instance;
}

bool ChatSdk::isInitialized() { return state().instance != nullptr; }

void ChatSdk::attach(std::shared_ptr<EndpointsTarget> target) {
    // The stored target is never null, which lets applySdkEndpoints call it unchecked.
    state().target = target ? std::move(target) : std::make_shared<NoEndpointsTarget>();
}

void ChatSdk::resetForTests() {
    state().instance.reset();
    state().target = std::make_shared<NoEndpointsTarget>();
    state().currentApiBaseUrl = defaultApiBaseUrl();
    state().cdnConfigFallbackUrl.clear();
    state().extraCdnConfigUrls.clear();
}

QString currentApiBaseUrl() { return state().currentApiBaseUrl; }
// applySdkEndpoints does not write this value itself, so a new base URL has to be set here as
// well.
void setCurrentApiBaseUrl(const QString& url) { state().currentApiBaseUrl = url; }
QString defaultApiBaseUrl() { return withLocalServerAddress(QStringLiteral(QV_DEFAULT_API_BASE_URL)); }
QString defaultWebSocketUrl() { return withLocalServerAddress(QStringLiteral(QV_DEFAULT_WEBSOCKET_URL)); }
QString defaultCdnConfigFallbackUrl() {
    return withLocalServerAddress(QStringLiteral(QV_DEFAULT_CDN_CONFIG_FALLBACK_URL));
}
QString cdnConfigFallbackUrl() { return state().cdnConfigFallbackUrl; }
QStringList extraCdnConfigUrls() { return state().extraCdnConfigUrls; }

}  // namespace qv
