#include "core/net/api_wiring.h"

#include "core/base/debug_console.h"
#include "core/logging/im_logger.h"
#include "core/net/api_client.h"
#include "core/net/realtime_session.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/secure_storage.h"

namespace qv {

void ApiClientEndpoints::apply(const ServerEndpoints& endpoints) {
    try {
        api_.setBaseUrl(endpoints.apiBaseUrl);
    } catch (const std::invalid_argument& e) {
        // initialize does not fail on a bad URL: currentApiBaseUrl keeps
        // the text, the client keeps its previous base.
        debugConsolePrint(QStringLiteral("[ApiClient] base URL refused: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> RealtimeSessionExpiry::expired(QString message) {
    // Held by the task: the client may be handed another expiry while the
    // logout runs.
    const std::shared_ptr<RealtimeSession> session = session_;
    if (session->isAuthenticated()) {
        ImLogger::instance().warn(
            QStringLiteral("IM_AUTH"),
            QStringLiteral("http 401 ignored (ws still authed) — re-seeding token instead of logout"),
            {{QStringLiteral("source"), message}});
        const std::optional<QString> token = loadTokenWithLegacyMigration();
        if (token && !token->isEmpty()) {
            api_.setTokenChecked(*token);
        }
        co_return;
    }
    co_await session->forceLogout(QStringLiteral("登录已过期，请重新登录"));
}

}  // namespace qv
