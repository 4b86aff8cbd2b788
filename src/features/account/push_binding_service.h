#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ApiClient;

// This device's push token as the account's sign-in and sign-out handle it.
class PushTokens {
public:
    virtual ~PushTokens() = default;
    virtual bool isPushAvailable() = 0;
    virtual QCoro::Task<void> registerPushToken() = 0;
    virtual QCoro::Task<void> clearPushToken() = 0;
};

// The push bookkeeping of this client: it never registers a push token; it
// tells the server to forget the tokens of this account and reports the
// binding uids of deep links. Process-wide holder of the cached token.
class PushBindingService final : public PushTokens {
public:
    static constexpr const char* kTokenPreference = "apns_device_token";

    static PushBindingService& instance();
    explicit PushBindingService(ApiClient* api = nullptr) : api_(api) {}

    // Asks the server to forget this device's push token (while the bearer
    // token is still set), then forgets it locally. Never fails.
    QCoro::Task<void> clearApnsToken();
    // The VoIP token, after an authentication. Never fails.
    QCoro::Task<void> clearVoipPushTokenOnConnect();

    // This platform has no system push: there is no token to register, and
    // clearing one is clearApnsToken.
    bool isPushAvailable() override { return false; }
    QCoro::Task<void> registerPushToken() override { co_return; }
    QCoro::Task<void> clearPushToken() override { return clearApnsToken(); }

    const std::optional<QString>& cachedToken() const { return cachedToken_; }
    void setCachedTokenForTests(std::optional<QString> token) { cachedToken_ = std::move(token); }

private:
    ApiClient& api();
    ApiClient* api_;
    std::optional<QString> cachedToken_;
};

// The REST calls under "/api/push/relvon/".
class PushBindingApi {
public:
    explicit PushBindingApi(ApiClient* api = nullptr);

    QCoro::Task<bool> reportActive(QString bindingUid);
    // The reply's "data" when "success" is true, else {bound: false, count: 0}.
    QCoro::Task<QVariantMap> getBindingStatus();
    // The reply's "data" when "success" is true and it is present, else empty.
    QCoro::Task<QMap<QString, QString>> getStoreLinks();

private:
    ApiClient* api_;
};

}  // namespace qv
