#include "core/net/api_wiring.h"

#include "core/base/debug_console.h"
#include "core/logging/im_logger.h"
#include "core/net/api_client.h"
#include "core/net/realtime_session.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/secure_storage.h"

namespace qv {

void installApiClientEndpointsApplier() {
    ChatSdk::setEndpointsApplier([](const ServerEndpoints& endpoints) {
        try {
            ApiClient::instance().setBaseUrl(endpoints.apiBaseUrl);
        } catch (const std::invalid_argument& e) {
            // initialize does not fail on a bad URL: currentApiBaseUrl keeps
            // the text, the client keeps its previous base.
            debugConsolePrint(QStringLiteral("[ApiClient] base URL refused: ") + QString::fromUtf8(e.what()));
        }
    });
}

QCoro::Task<void> handleHttpUnauthorized(ApiClient* api, std::shared_ptr<RealtimeSession> session, QString message) {
    if (session->isAuthenticated()) {
        ImLogger::instance().warn(
            QStringLiteral("IM_AUTH"),
            QStringLiteral("http 401 ignored (ws still authed) — re-seeding token instead of logout"),
            {{QStringLiteral("source"), message}});
        const std::optional<QString> token = loadTokenWithLegacyMigration();
        if (token && !token->isEmpty()) {
            api->setTokenChecked(*token);
        }
        co_return;
    }
    co_await session->forceLogout(QStringLiteral("登录已过期，请重新登录"));
}

void installHttpUnauthorizedHandler(std::shared_ptr<RealtimeSession> session, ApiClient* api) {
    ApiClient* target = api ? api : &ApiClient::instance();
    target->setUnauthorizedHandler([target, session = std::move(session)](QString message) {
        return handleHttpUnauthorized(target, session, std::move(message));
    });
}

}  // namespace qv
