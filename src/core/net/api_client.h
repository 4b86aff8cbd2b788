#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/net/client_identity.h"
#include "core/net/http_client.h"
#include "core/net/session_token.h"
#include "core/net/shared_flight.h"

namespace qv {

class ResponseCache;

// The token that belongs to one token generation. session is the account
// session the generation belongs to (see ApiClient::accountSession).
struct AuthSnapshot {
    qint64 generation = 0;
    std::optional<QString> token;
    qint64 session = 0;
};

// The token generation moved while the stored token was being read.
class AccountChangedDuringAuth : public std::runtime_error {
public:
    AccountChangedDuringAuth() : std::runtime_error("the account changed while its token was being read") {}
};

// Lowercase hex SHA-256 of the token's UTF-8 bytes; "anonymous" for none.
QString accountFingerprint(const std::optional<QString>& token);

// The single HTTP client of the process, bound to the signed-in account:
// the base URL, the bearer token with its generation counter, the client
// information headers, the 401 handler, and the interceptor chain (account
// stamps and checks, the response cache, retries). Every change of the token
// increments the generation; requests remember the generation and account
// they started for, so that retries and answers of an account that is no
// longer current are dropped. UI thread only.
class ApiClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        HttpClientOptions http;  // baseUrl empty: currentApiBaseUrl() at creation
        std::shared_ptr<StoredToken> storedToken = std::make_shared<SecureStorageToken>();
        std::shared_ptr<ClientIdentity> identity = std::make_shared<ProcessClientIdentity>();
    };

    static ApiClient& instance();

    ApiClient();
    explicit ApiClient(Options options);
    ~ApiClient() override;

    // The configured client, after the SDK guard.
    HttpClient& httpClient();
    // The same without the guard (the node service's internals, tests).
    HttpClient& http() { return *http_; }

    // currentApiBaseUrl first, then the client's base URL (which refuses a
    // non-empty URL without a host with std::invalid_argument).
    void setBaseUrl(const QString& url);
    void applyBaseUrl(const QString& url);  // guarded

    void setToken(const std::optional<QString>& token, bool force = false);
    void setTokenChecked(const QString& token);  // guarded
    void clearToken() { setToken(std::nullopt, true); }
    const std::optional<QString>& token() const { return token_; }
    qint64 tokenGeneration() const { return generation_; }
    // Moves with every change of account; unlike the generation it does not
    // move when the 401 path puts back the very token it had just cleared.
    qint64 accountSession() const { return session_; }

    // Makes the in-memory token equal to the stored one and answers it.
    QCoro::Task<std::optional<QString>> reloadToken();
    // The current generation with its stored token; one storage read per
    // generation however many callers wait. Fails with
    // AccountChangedDuringAuth when the generation moves during the read.
    QCoro::Task<AuthSnapshot> loadAuthSnapshot();

    // Handed once by the wiring that owns the session; until then a 401
    // only clears the token.
    void attachSessionExpiry(std::shared_ptr<SessionExpiry> expiry) { sessionExpiry_ = std::move(expiry); }
    void ensureClientInfo();
    const std::optional<QString>& appVersion() const { return appVersion_; }
    const std::optional<QString>& deviceId() const { return deviceId_; }

    const CacheSettings& cacheOptions() const { return cacheOptions_; }
    ResponseCache& responseCache() { return *cache_; }

    // The REST helpers: an ApiResultMap whatever happens.
    QCoro::Task<QVariantMap> requestAsResultMap(std::function<QCoro::Task<HttpOutcome>()> operation);
    QCoro::Task<bool> postForSuccess(QString path, QVariant data = QVariant());

    // The account checks of the interceptors.
    QCoro::Task<bool> isResponseForCurrentAccount(HttpRequestPtr request);
    QCoro::Task<bool> isRetryForCurrentAccount(HttpRequestPtr request);
    QCoro::Task<void> handleUnauthorizedResponse(HttpRequestPtr request);

private:
    void installInterceptors();
    QCoro::Task<AuthSnapshot> readStoredTokenForGeneration(qint64 generation);
    QCoro::Task<void> runAuthLoad(std::shared_ptr<SharedFlight<AuthSnapshot>> flight, qint64 generation);

    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<ResponseCache> cache_;
    std::shared_ptr<StoredToken> storedToken_;
    std::shared_ptr<ClientIdentity> identity_;
    std::shared_ptr<SessionExpiry> sessionExpiry_ = std::make_shared<NoSessionExpiry>();
    std::optional<QString> token_;
    qint64 generation_ = 0;
    qint64 session_ = 0;
    qint64 sessionCounter_ = 0;
    // The token the 401 path cleared, with its session: putting the same
    // token back continues that session instead of starting a new one.
    struct Reseed {
        std::optional<QString> token;
        qint64 session;
    };
    std::optional<Reseed> reseed_;
    std::shared_ptr<SharedFlight<AuthSnapshot>> pendingAuthLoad_;
    std::optional<qint64> pendingAuthLoadGeneration_;
    CacheSettings cacheOptions_;
    std::optional<QString> appVersion_;
    std::optional<QString> deviceId_;
    bool interceptorsInstalled_ = false;
};

// The extra-map keys the interceptors use.
namespace request_keys {
inline const QString skipAuth = QStringLiteral("skipAuth");
inline const QString accountGeneration = QStringLiteral("_sdkRequestAccountGeneration");
inline const QString accountFingerprint = QStringLiteral("_sdkRequestAccountFingerprint");
inline const QString accountSession = QStringLiteral("_sdkRequestAccountSession");
inline const QString cacheGeneration = QStringLiteral("_sdkRequestCacheGeneration");
inline const QString retryCount = QStringLiteral("_retryCount");
}  // namespace request_keys

}  // namespace qv
