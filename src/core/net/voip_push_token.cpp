/*
 * Posts the token-clear request and turns its outcome into console lines; the connect variant
 * awaits the plain one and absorbs what it throws.
 */
#include "core/net/voip_push_token.h"

#include <exception>

#include "core/base/debug_console.h"
#include "core/net/api_client.h"

namespace qv {

QCoro::Task<bool> clearVoipPushToken(ApiClient* client) {
    // A null client selects the shared ApiClient instance.
    ApiClient& api = client ? *client : ApiClient::instance();
    const bool cleared = co_await api.postForSuccess(QStringLiteral("/api/push/voip-token/clear"));
    co_return cleared;
}

QCoro::Task<void> clearVoipPushTokenOnConnect(ApiClient* client) {
    QString error;
    try {
        const bool cleared = co_await clearVoipPushToken(client);
        if (cleared) {
            debugConsolePrint(QStringLiteral("[Push] VoIP token cleared on server"));
        }
        co_return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        // Catches what does not derive from std::exception, so that nothing thrown by the request
        // leaves this coroutine.
        error = QStringLiteral("unknown error");
    }
    debugConsolePrint(QStringLiteral("[Push] VoIP token clear error: ") + error);
}

}  // namespace qv
